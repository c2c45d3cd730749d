#include "platform/data_files.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/data_files_control.h"
#include "platform/files.h"

namespace platform {

namespace {

constexpr size_t pathBytes = PATH_MAX;
// The longest name a note of a missed file keeps; the game's own are a dozen characters. A
// folder from the environment leaves room for it, so that every name can be joined to it.
constexpr size_t nameBytes = 64;

// More than the game's own files, so that each missed name is counted once, however often it
// is loaded (every sound is loaded for each player).
constexpr int namesKept = 32;

struct DataSearch {
    char executableFolder[pathBytes];       // stands in for the real one when not empty
    int missed;                             // bare names found in no folder since the last report
    char missedNames[namesKept][nameBytes]; // the first of them, in the order missed
};

DataSearch dataSearch{};

enum class FolderKind { workingDirectory, ownFolder, installed };

struct DataFolder {
    FolderKind kind;
    char path[pathBytes]; // "" for the working directory, where a name is opened as it is
};

struct DataFolders {
    DataFolder folders[4];
    int count;
    bool ownFolderRefused; // the variable is set, but too long to be a folder
};

// False, leaving a cut-short text, when it does not fit.
bool copyPath(char (&to)[pathBytes], const char* text) {
    int length = std::snprintf(to, sizeof to, "%s", text);
    return length >= 0 && static_cast<size_t>(length) < sizeof to;
}

bool joinPath(char (&to)[pathBytes], const char* folder, const char* name) {
    int length = std::snprintf(to, sizeof to, "%s/%s", folder, name);
    return length >= 0 && static_cast<size_t>(length) < sizeof to;
}

// The folder the executable is in: "/usr/games" for /usr/games/lightcycle.
bool executableFolder(char (&folder)[pathBytes]) {
    if (dataSearch.executableFolder[0] != '\0') {
        return copyPath(folder, dataSearch.executableFolder);
    }
    ssize_t length = readlink("/proc/self/exe", folder, sizeof folder);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof folder) {
        return false; // no such link, or a path that filled the buffer and may be cut short
    }
    folder[length] = '\0';
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr) {
        return false;
    }
    slash[slash == folder ? 1 : 0] = '\0'; // the root keeps its slash
    return true;
}

// The folder above the executable's ("/usr" for /usr/bin or /usr/games); "" for the root, so
// that "/share/..." can follow it. The link the system gives is resolved already, so its
// parent by name is its real parent.
bool installPrefix(char (&prefix)[pathBytes]) {
    if (!executableFolder(prefix)) {
        return false;
    }
    size_t end = std::strlen(prefix);
    while (end > 1 && prefix[end - 1] == '/') {
        --end;
    }
    while (end > 0 && prefix[end - 1] != '/') {
        --end; // the folder's own name
    }
    if (end == 0) {
        return false; // a bare relative name: no parent to go by
    }
    while (end > 1 && prefix[end - 1] == '/') {
        --end;
    }
    prefix[end] = '\0';
    if (std::strcmp(prefix, "/") == 0) {
        prefix[0] = '\0';
    }
    return true;
}

DataFolders dataFolders() {
    DataFolders list{};
    list.folders[list.count++].kind = FolderKind::workingDirectory;
    const char* own = std::getenv(dataFolderVariable);
    if (own != nullptr && own[0] != '\0') {
        DataFolder& folder = list.folders[list.count];
        if (strnlen(own, pathBytes) < pathBytes - nameBytes && copyPath(folder.path, own)) {
            folder.kind = FolderKind::ownFolder;
            ++list.count;
        } else {
            list.ownFolderRefused = true;
        }
    }
    char prefix[pathBytes];
    if (installPrefix(prefix)) {
        for (const char* under : {"share/lightcycle", "share/games/lightcycle"}) {
            DataFolder& folder = list.folders[list.count];
            if (joinPath(folder.path, prefix, under)) {
                folder.kind = FolderKind::installed;
                ++list.count;
            }
        }
    }
    return list;
}

void noteMissed(const char* name) {
    const int kept = std::min(dataSearch.missed, namesKept);
    for (int i = 0; i < kept; ++i) {
        if (std::strncmp(dataSearch.missedNames[i], name, nameBytes - 1) == 0) {
            return;
        }
    }
    if (kept < namesKept) {
        std::snprintf(dataSearch.missedNames[kept], nameBytes, "%s", name);
    }
    if (dataSearch.missed < INT_MAX) {
        ++dataSearch.missed;
    }
}

// Text from the environment or the file system on one line: control characters become '?'.
void writePrintable(std::FILE* to, const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        std::fputc(byte < 0x20 || byte == 0x7f ? '?' : byte, to);
    }
}

} // namespace

std::FILE* openDataFile(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    if (name[0] == '\0' || std::strchr(name, '/') != nullptr) {
        return openRegularFile(name);
    }
    const DataFolders list = dataFolders();
    for (int i = 0; i < list.count; ++i) {
        const DataFolder& folder = list.folders[i];
        char path[pathBytes];
        if (folder.kind != FolderKind::workingDirectory && !joinPath(path, folder.path, name)) {
            continue;
        }
        std::FILE* stream =
            openRegularFile(folder.kind == FolderKind::workingDirectory ? name : path);
        if (stream != nullptr) {
            return stream;
        }
    }
    noteMissed(name);
    return nullptr;
}

void reportMissingDataFiles(std::FILE* to) {
    if (dataSearch.missed == 0) {
        return;
    }
    const DataFolders list = dataFolders();
    std::fputs("lightcycle cannot find ", to);
    writePrintable(to, dataSearch.missedNames[0]);
    if (dataSearch.missed > 1) {
        std::fprintf(to, " and %d more of its files", dataSearch.missed - 1);
    }
    std::fputs("; looked in ", to);
    bool ownFolderUsed = false;
    for (int i = 0; i < list.count; ++i) {
        const DataFolder& folder = list.folders[i];
        if (i > 0) {
            std::fputs(", ", to);
        }
        if (folder.kind == FolderKind::workingDirectory) {
            char here[pathBytes];
            if (getcwd(here, sizeof here) != nullptr) {
                writePrintable(to, here);
                std::fputs(" (the working directory)", to);
            } else {
                std::fputs("the working directory", to);
            }
            continue;
        }
        writePrintable(to, folder.path);
        if (folder.kind == FolderKind::ownFolder) {
            std::fprintf(to, " (%s)", dataFolderVariable);
            ownFolderUsed = true;
        }
    }
    if (list.ownFolderRefused) {
        std::fprintf(to, "; %s is too long to be a folder", dataFolderVariable);
    } else if (!ownFolderUsed) {
        std::fprintf(to, "; %s may name another folder", dataFolderVariable);
    }
    std::fputs(dataSearch.missed > 1 ? "; playing on without them\n" : "; playing on without it\n",
               to);
    std::fflush(to);
    dataSearch.missed = 0;
}

void useExecutableFolder(const char* folder) {
    std::snprintf(dataSearch.executableFolder, sizeof dataSearch.executableFolder, "%s",
                  folder != nullptr ? folder : "");
}

} // namespace platform
