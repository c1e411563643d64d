// The main window's side of the video window: made at construction, a
// client of the engine like the other windows, opened from the Controller
// tab.

#include "window/tformtarvik.h"
#include "video/tformvideo.h"

void TFormTarvik::CreateVideoWindow()
{
    VideoWindow = new TFormVideo(Station, this);
    connect(LabelVideo, &TLabel::Click, this, &TFormTarvik::LabelVideoClick);
}

void TFormTarvik::LabelVideoClick()
{
    VideoWindow->Open();
}
