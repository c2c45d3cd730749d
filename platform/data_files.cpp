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

// A bare name one or more copies of which were refused, and what came of it.
struct RefusedFile {
    char name[nameBytes];
    int count; // of the refused copies kept in the search
    int folders[dataFolderCount];
    const char* why[dataFolderCount];
    int takenFolder; // the copy taken instead; -1 for none
};

struct DataSearch {
    char executableFolder[pathBytes];       // stands in for the real one when not empty
    int missed;                             // bare names found in no folder since the last report
    char missedNames[namesKept][nameBytes]; // the first of them, in the order missed
    int refused;                            // names with a refused copy since the last report
    RefusedFile refusedFiles[namesKept];    // the first of them, in the order refused
};

DataSearch dataSearch{};

enum class FolderKind { workingDirectory, ownFolder, installed };

struct DataFolder {
    FolderKind kind;
    char path[pathBytes]; // "" for the working directory, where a name is opened as it is
};

struct DataFolders {
    DataFolder folders[dataFolderCount];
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

// A folder as the lines name it: its path, and the working directory or the variable said so.
void writeFolder(std::FILE* to, const DataFolder& folder) {
    if (folder.kind == FolderKind::workingDirectory) {
        char here[pathBytes];
        if (getcwd(here, sizeof here) != nullptr) {
            writePrintable(to, here);
            std::fputs(" (the working directory)", to);
        } else {
            std::fputs("the working directory", to);
        }
        return;
    }
    writePrintable(to, folder.path);
    if (folder.kind == FolderKind::ownFolder) {
        std::fprintf(to, " (%s)", dataFolderVariable);
    }
}

bool isBareName(const char* name) {
    return name[0] != '\0' && std::strchr(name, '/') == nullptr;
}

void noteRefused(const DataFileSearch& search, bool taken) {
    const int kept = std::min(dataSearch.refused, namesKept);
    for (int i = 0; i < kept; ++i) {
        if (std::strncmp(dataSearch.refusedFiles[i].name, search.name, nameBytes - 1) == 0) {
            return; // every sound is loaded for each player: one line is enough
        }
    }
    if (kept < namesKept) {
        RefusedFile& file = dataSearch.refusedFiles[kept];
        std::snprintf(file.name, sizeof file.name, "%s", search.name);
        file.count = std::min(search.refusedCount, dataFolderCount);
        std::copy_n(search.refusedFolders, file.count, file.folders);
        std::copy_n(search.refusedWhy, file.count, file.why);
        file.takenFolder = taken ? search.openedFolder : -1;
    }
    if (dataSearch.refused < INT_MAX) {
        ++dataSearch.refused;
    }
}

} // namespace

std::FILE* openNextDataFile(DataFileSearch& search) {
    if (search.name == nullptr) {
        return nullptr;
    }
    if (!isBareName(search.name)) {
        if (search.nextFolder > 0) {
            return nullptr;
        }
        search.nextFolder = dataFolderCount;
        return openRegularFile(search.name);
    }
    const DataFolders list = dataFolders();
    while (search.nextFolder < list.count) {
        const int at = search.nextFolder++;
        const DataFolder& folder = list.folders[at];
        char path[pathBytes];
        if (folder.kind != FolderKind::workingDirectory &&
            !joinPath(path, folder.path, search.name)) {
            continue;
        }
        const char* found = nullptr;
        std::FILE* stream = openRegularFile(
            folder.kind == FolderKind::workingDirectory ? search.name : path, found);
        search.openedFolder = at;
        if (stream != nullptr) {
            return stream;
        }
        if (found != nullptr) {
            refuseDataFile(search, found);
        }
    }
    return nullptr;
}

void refuseDataFile(DataFileSearch& search, const char* why) {
    if (search.refusedCount < dataFolderCount) {
        search.refusedFolders[search.refusedCount] = search.openedFolder;
        search.refusedWhy[search.refusedCount] = why != nullptr ? why : "not usable";
        ++search.refusedCount;
    }
}

void endDataFileSearch(const DataFileSearch& search, bool taken) {
    if (search.name == nullptr || !isBareName(search.name)) {
        return;
    }
    if (search.refusedCount > 0) {
        noteRefused(search, taken);
    } else if (!taken) {
        noteMissed(search.name);
    }
}

std::FILE* openDataFile(const char* name) {
    DataFileSearch search{name};
    std::FILE* stream = openNextDataFile(search);
    endDataFileSearch(search, stream != nullptr);
    return stream;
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
        writeFolder(to, folder);
        ownFolderUsed = ownFolderUsed || folder.kind == FolderKind::ownFolder;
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

void reportRefusedDataFiles(std::FILE* to) {
    const DataFolders list = dataFolders();
    const auto writeFolderAt = [&](int at) {
        if (at >= 0 && at < list.count) {
            writeFolder(to, list.folders[at]);
        } else {
            std::fputs("a folder no longer looked in", to);
        }
    };
    for (int i = 0; i < std::min(dataSearch.refused, namesKept); ++i) {
        const RefusedFile& file = dataSearch.refusedFiles[i];
        std::fputs("lightcycle refused ", to);
        writePrintable(to, file.name);
        for (int r = 0; r < file.count; ++r) {
            std::fputs(r == 0 ? " in " : ", and in ", to);
            writeFolderAt(file.folders[r]);
            std::fprintf(to, ": %s", file.why[r]);
        }
        if (file.takenFolder >= 0) {
            std::fputs("; took the one in ", to);
            writeFolderAt(file.takenFolder);
            std::fputs(" instead\n", to);
        } else {
            std::fputs("; playing on without it\n", to);
        }
    }
    if (dataSearch.refused > namesKept) {
        std::fprintf(to, "lightcycle refused %d more of its files\n",
                     dataSearch.refused - namesKept);
    }
    std::fflush(to);
    dataSearch.refused = 0;
}

void useExecutableFolder(const char* folder) {
    std::snprintf(dataSearch.executableFolder, sizeof dataSearch.executableFolder, "%s",
                  folder != nullptr ? folder : "");
}

} // namespace platform
