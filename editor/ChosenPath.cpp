#include "ChosenPath.h"

#include "Utf8.h"

#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace gravlok
{
namespace
{
const std::string kReplacementBytes = "\xEF\xBF\xBD";

// Whether `folder` holds an entry whose bytes differ from `name` but which shows as `name`.
bool holdsTwinOf (const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir (folder.c_str());
    if (dir == nullptr)
        return false;

    bool found = false;
    while (const auto* entry = ::readdir (dir))
    {
        if (name != entry->d_name && utf8::wellFormed (entry->d_name, std::strlen (entry->d_name)) == name)
        {
            found = true;
            break;
        }
    }
    ::closedir (dir);
    return found;
}
} // namespace

bool ChosenPath::isUnconvertible (const juce::File& chosen)
{
    return chosen.getFileName() == "(null)";
}

bool ChosenPath::mayNameAnotherEntry (const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return false;

    for (std::size_t start = 1; start < path.size();)
    {
        auto end = path.find ('/', start);
        if (end == std::string::npos)
            end = path.size();

        struct stat info {};
        if (::lstat (path.substr (0, end).c_str(), &info) != 0)
            return false;

        const auto name = path.substr (start, end - start);
        if (name.find (kReplacementBytes) != std::string::npos && holdsTwinOf (path.substr (0, start), name))
            return true;

        start = end + 1;
    }
    return false;
}

bool ChosenPath::isAmbiguous (const juce::File& chosen)
{
    return isUnconvertible (chosen) || mayNameAnotherEntry (chosen.getFullPathName().toStdString());
}

} // namespace gravlok
