#include "web/control_page.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file's bytes; "" when there is no such file, or when it cannot be read
// as a whole, with the reason in `error`.
std::string ReadWholeFile(const std::filesystem::path& file, int& error)
{
    error = 0;
    // O_NONBLOCK: a FIFO in the file's place must not hang the window's creation.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        return {};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    std::string bytes;
    char buffer[16384];
    while (error == 0) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0)
            bytes.append(buffer, static_cast<size_t>(count));
        else if (count == 0)
            break;
        else if (errno != EINTR)
            error = errno;
    }
    ::close(fd);
    return error == 0 ? bytes : std::string();
}

// Lines end at CR LF, LF or a lone CR; each comes out followed by CR LF.
std::string WithCrLfLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            out.append(text.substr(pos));
            out.append("\r\n");
            break;
        }
        out.append(text.substr(pos, end - pos));
        out.append("\r\n");
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return out;
}

} // namespace

std::string ReplaceAll(std::string_view text, std::string_view token, std::string_view replacement)
{
    if (token.empty())
        return std::string(text);
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t found = text.find(token, pos);
        if (found == std::string_view::npos)
            break;
        out.append(text.substr(pos, found - pos));
        out.append(replacement);
        pos = found + token.size();
    }
    out.append(text.substr(pos));
    return out;
}

TControlPage LoadControlPage(const std::string& serverName, const std::filesystem::path& file)
{
    int error = 0;
    std::string page = WithCrLfLines(ReadWholeFile(file, error));
    const bool fromFile = !page.empty();
    if (!fromFile)
        page = std::string(EmbeddedControlPage());
    return TControlPage{ReplaceAll(page, kServerNameToken, serverName), fromFile, error};
}
