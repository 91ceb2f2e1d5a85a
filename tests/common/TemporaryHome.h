#pragma once

// A home of the program's own, for the test programs and the benches: an editor makes its preset
// folder in the user's documents folder, and the toolkit leaves caches in the home. HOME points to a
// fresh folder from construction on, and the folder is removed with the object, so nothing of theirs
// reaches the real home whichever way they are started. Construct it first thing in main(), before
// the framework starts, and keep it to the end.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace gravlok::test
{

class TemporaryHome
{
public:
    TemporaryHome()
    {
        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/gravlok-home-XXXXXX";
        if (mkdtemp (pattern.data()) == nullptr)
        {
            std::fprintf (stderr, "cannot create a temporary home under %s\n", pattern.c_str());
            std::exit (1);
        }
        path = pattern;
        setenv ("HOME", path.c_str(), 1);
    }

    ~TemporaryHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

private:
    std::string path;
};

} // namespace gravlok::test
