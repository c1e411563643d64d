/*
 * Keeps an integer Tag on any QObject as a dynamic property, and clears WA_PaintOnScreen widget by
 * widget down a whole tree.
 */
#include "gui/component_helpers.h"

namespace {
constexpr const char* kTagProperty = "Tag";
}

void SetTag(QObject* component, int tag)
{
    component->setProperty(kTagProperty, tag);
}

int TagOf(const QObject* component)
{
    // An object that was never tagged reads as 0.
    return component->property(kTagProperty).toInt();
}

void EnableDoubleBuffering(QWidget* component)
{
    component->setAttribute(Qt::WA_PaintOnScreen, false);
    for (QWidget* child : component->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EnableDoubleBuffering(child);
}
