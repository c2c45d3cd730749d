/*
 * Binds SDL scancodes to two players' actions, keeps the bindings in a text file under the user's
 * configuration folder, and turns held keys into the key codes and mouse button bits the game
 * reads. Loading starts from the defaults in the action table and lets good lines override them;
 * bad lines are counted and the first is reported on stderr. Saving writes a line for each action
 * to a temporary file and renames it into place. An action's row number in the table links the
 * enum, the scancode array and the clash pairs.
 */
#include "platform/controls.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace platform {

// The held-key array is indexed by SDL's scancodes, so its length has to be SDL's own.
static_assert(scancodeCount == SDL_NUM_SCANCODES);

namespace {

// The game's own key codes of the keys it reads.
constexpr int32_t codeW = 0x11, codeA = 0x1E, codeS = 0x1F, codeD = 0x20, codeComma = 0x33,
                  codePeriod = 0x34, codeSpace = 0x39, codeNumPadPlus = 0x4E;

// Row order must follow the Action enum, since actionInfo indexes by its value. A file name is
// unique only within its player: turn_left stands under both. A key code of -1 means the action
// drives a mouse button bit, numbered by the last column; with a key code that column is not used.
constexpr ActionInfo actions[actionCount] = {
    {0, "turn_left", "turn left", "mouse button 1", SDL_SCANCODE_UNKNOWN, -1, 0},
    {0, "turn_right", "turn right", "mouse button 2", SDL_SCANCODE_UNKNOWN, -1, 1},
    {0, "zoom", "zoom in", nullptr, SDL_SCANCODE_KP_PLUS, codeNumPadPlus, 0},
    {1, "turn_left", "turn left", "joystick button 1", SDL_SCANCODE_COMMA, codeComma, 0},
    {1, "turn_right", "turn right", "joystick button 2", SDL_SCANCODE_PERIOD, codePeriod, 0},
    {1, "look_up", "camera up", "the stick", SDL_SCANCODE_W, codeW, 0},
    {1, "look_down", "camera down", "the stick", SDL_SCANCODE_S, codeS, 0},
    {1, "look_left", "camera left", "the stick", SDL_SCANCODE_A, codeA, 0},
    {1, "look_right", "camera right", "the stick", SDL_SCANCODE_D, codeD, 0},
    {1, "zoom", "zoom in", "joystick button 4", SDL_SCANCODE_SPACE, codeSpace, 0},
};

// Indexed by the player number of the action table; the same words are read and written.
const char* const sectionNames[2] = {"player1", "player2"};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// [begin, end) without the blanks around it.
void trim(const char*& begin, const char*& end) {
    while (begin < end && isBlank(*begin)) {
        ++begin;
    }
    while (end > begin && isBlank(end[-1])) {
        --end;
    }
}

// The text is a slice of a line with no terminator, so the lengths are compared before the bytes;
// a mere prefix such as "turn" does not match "turn_left".
bool equalsWord(const char* begin, const char* end, const char* word) {
    const size_t n = std::strlen(word);
    return static_cast<size_t>(end - begin) == n && std::memcmp(begin, word, n) == 0;
}

// The file's own text, quoted in a problem: at most 32 bytes, anything but printable ASCII as '?'.
void quote(const char* begin, const char* end, char (&out)[40]) {
    size_t n = 0;
    for (const char* c = begin; c < end && n < 32; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        out[n++] = u >= 0x20 && u < 0x7F ? *c : '?';
    }
    // The longest result is 32 bytes, three dots and the terminator, 36 in all, which fits the 40
    // of out.
    if (end - begin > 32) {
        out[n++] = '.';
        out[n++] = '.';
        out[n++] = '.';
    }
    out[n] = '\0';
}

// Reading one file: the section the lines are in and what the first bad line was.
struct Reader {
    ControlsReading result;
    int section; // -1 before any section, and in a section of no player
    bool unknownSection;
};

// Counts each refused line but keeps the number and text of the first one only. Lines are numbered
// from 1, so a badLine of 0 means none yet. The format may hold at most one %s, for the quoted
// text; callers with nothing to quote pass an empty range.
void refuse(Reader& r, int line, const char* format, const char* begin, const char* end) {
    r.result.badLines++;
    if (r.result.badLine != 0) {
        return;
    }
    r.result.badLine = line;
    char quoted[40];
    quote(begin, end, quoted);
    std::snprintf(r.result.problem, sizeof r.result.problem, format, quoted);
}

// Keeps two cases apart: "none" gives 0, a valid wish for no key, while an empty, overlong or
// unknown name gives -1. SDL itself answers an unknown name with 0, which would otherwise silently
// unbind the action.
int32_t scancodeByName(const char* begin, const char* end) {
    char name[64];
    const size_t n = static_cast<size_t>(end - begin);
    if (n == 0 || n >= sizeof name) {
        return -1;
    }
    // SDL wants a terminated string, and the slice runs on into the rest of the line buffer.
    std::memcpy(name, begin, n);
    name[n] = '\0';
    if (std::strcmp(name, "none") == 0) {
        return SDL_SCANCODE_UNKNOWN;
    }
    SDL_Scancode scancode = SDL_GetScancodeFromName(name);
    return scancode == SDL_SCANCODE_UNKNOWN ? -1 : scancode;
}

// Handles one line without its newline: blank lines and comments are skipped, a section header
// changes r.section, and a binding is stored once its section, action and key have all passed. A
// refused binding leaves what the action had before, the default or an earlier line's key.
void readLine(Reader& r, int line, const char* text, size_t length) {
    const char* begin = text;
    const char* end = text + length;
    if (end > begin && end[-1] == '\r') {
        --end;
    }
    // A byte-order mark some editors put first.
    if (line == 1 && length >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) {
        begin += 3;
    }
    // Tabs pass, and so do bytes from 0x80 up, which UTF-8 comments need. This comes before the
    // comment test, so a control byte is refused even in a comment.
    for (const char* c = begin; c < end; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if ((u < 0x20 && u != '\t') || u == 0x7F) {
            refuse(r, line, "a line of binary bytes", begin, begin);
            return;
        }
    }
    trim(begin, end);
    // A comment takes a whole line. After a key it is part of the name: "zoom = W # near" looks up
    // "W # near" and is refused.
    if (begin == end || *begin == '#' || *begin == ';') {
        return;
    }
    if (*begin == '[') {
        if (end[-1] != ']') {
            refuse(r, line, "a section \"%s\" without its ]", begin, end);
            // The section is dropped, so the bindings under a broken header are refused instead of
            // landing in the player's section above it.
            r.section = -1;
            r.unknownSection = true;
            return;
        }
        const char* nameBegin = begin + 1;
        const char* nameEnd = end - 1;
        trim(nameBegin, nameEnd);
        r.section = -1;
        r.unknownSection = false;
        for (int p = 0; p < 2; ++p) {
            if (equalsWord(nameBegin, nameEnd, sectionNames[p])) {
                r.section = p;
            }
        }
        if (r.section < 0) {
            r.unknownSection = true;
            refuse(r, line, "unknown section \"%s\" (player1 or player2)", nameBegin, nameEnd);
        }
        return;
    }
    // The split is at the first equals sign, so in "zoom = =" the second one is the key's name.
    const char* equals = static_cast<const char*>(std::memchr(begin, '=', end - begin));
    if (equals == nullptr) {
        refuse(r, line, "\"%s\" is not action = key", begin, end);
        return;
    }
    if (r.section < 0) {
        // Both cases have section -1; the flag only picks the message that fits where the line
        // stands.
        if (r.unknownSection) {
            refuse(r, line, "\"%s\" is in a section of no player", begin, end);
        } else {
            refuse(r, line, "\"%s\" is before [player1] or [player2]", begin, end);
        }
        return;
    }
    const char* nameBegin = begin;
    const char* nameEnd = equals;
    const char* keyBegin = equals + 1;
    const char* keyEnd = end;
    trim(nameBegin, nameEnd);
    trim(keyBegin, keyEnd);
    int found = -1;
    for (int a = 0; a < actionCount; ++a) {
        if (actions[a].player == r.section && equalsWord(nameBegin, nameEnd, actions[a].fileName)) {
            found = a;
        }
    }
    if (found < 0) {
        refuse(r, line, "unknown action \"%s\"", nameBegin, nameEnd);
        return;
    }
    const int32_t scancode = scancodeByName(keyBegin, keyEnd);
    if (scancode < 0) {
        refuse(r, line, "unknown key \"%s\"", keyBegin, keyEnd);
        return;
    }
    if (scancode != SDL_SCANCODE_UNKNOWN && !bindableScancode(scancode)) {
        refuse(r, line, "\"%s\" is one of the game's own keys", keyBegin, keyEnd);
        return;
    }
    // A repeated action overwrites the earlier line, so the last good one wins.
    r.result.controls.scancode[found] = scancode;
}

// Every parent of path's file, made if missing (0700, as the base folders of settings are).
bool makeFolders(const std::string& path, std::string& why) {
    // Starting at 1 skips the root slash. For /home/u/.config/lightcycle/controls.ini this tries
    // /home, /home/u, /home/u/.config and /home/u/.config/lightcycle; no slash follows the file
    // name, so it is not made a folder.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // A folder already there fails with EEXIST, the usual case and no error.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            why = "cannot make " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// A write may take only part of the text, so this goes on from where the last one stopped, and
// retries one that a signal interrupted.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// Holds the defaults before loadControls runs; the action table is constexpr, so it is ready when
// this is initialised.
Controls controls = defaultControls();

const ActionInfo& actionInfo(Action action) {
    return actions[static_cast<int>(action)];
}

Controls defaultControls() {
    Controls c{};
    for (int a = 0; a < actionCount; ++a) {
        c.scancode[a] = actions[a].defaultScancode;
    }
    return c;
}

bool sameControls(const Controls& a, const Controls& b) {
    return std::memcmp(a.scancode, b.scancode, sizeof a.scancode) == 0;
}

// Escape, F1 and F11 stay out of reach of the bindings, as does no key at all; readLine therefore
// lets "none" past before asking here.
bool bindableScancode(int32_t scancode) {
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES ||
        scancode == SDL_SCANCODE_ESCAPE || scancode == SDL_SCANCODE_F1 ||
        scancode == SDL_SCANCODE_F11) {
        return false;
    }
    // Only a key the file can name again: SDL leaves some scancodes nameless.
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    // The name must lead back to the same scancode: where two share a name, only the one SDL finds
    // by it can be bound, or a saved file would load as another key.
    return name[0] != '\0' && SDL_GetScancodeFromName(name) == scancode;
}

// The name by the key's position, whatever the keyboard layout, so a file means the same keys on
// another layout. Anything out of range becomes "none", which scancodeByName reads back as
// unbound.
const char* scancodeFileName(int32_t scancode) {
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) {
        return "none";
    }
    return SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
}

// The name by the current layout, for showing to the player: on a French keyboard the key the file
// calls W is shown as Z. A key without a layout name falls back to its scancode name.
void scancodeShownName(int32_t scancode, char* out, std::size_t size) {
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) {
        std::snprintf(out, size, "(none)");
        return;
    }
    const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    const char* name = key != SDLK_UNKNOWN ? SDL_GetKeyName(key) : "";
    std::snprintf(out, size, "%s",
                  name[0] != '\0' ? name
                                  : SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode)));
}

void applyControls(const Controls& bound, const uint8_t (&down)[scancodeCount],
                   uint8_t (&keys)[256], uint8_t& turnButtons) {
    // The buttons are rebuilt from nothing on each call, so a released key clears its bit:
    // player1's left gives 1, right gives 2, both give 3. In keys only the codes of the table are
    // written; other entries stay as the caller left them.
    turnButtons = 0;
    for (int a = 0; a < actionCount; ++a) {
        const int32_t scancode = bound.scancode[a];
        // An unbound action has scancode 0 and counts as released; the range test also keeps the
        // index inside down.
        const bool held = scancode > 0 && scancode < scancodeCount && down[scancode] != 0;
        if (actions[a].gameKeyCode < 0) {
            turnButtons |= static_cast<uint8_t>(held ? 1u << actions[a].gameMouseButton : 0u);
        } else {
            keys[actions[a].gameKeyCode] = held ? 0x80 : 0;
        }
    }
}

// Lists pairs with the earlier row first, leaving unbound actions out. Three actions on one key
// make three pairs, and the list stops at actionCount, the room in out.
int findClashes(const Controls& bound, Clash (&out)[actionCount]) {
    int count = 0;
    for (int a = 0; a < actionCount; ++a) {
        for (int b = a + 1; b < actionCount && count < actionCount; ++b) {
            if (bound.scancode[a] != 0 && bound.scancode[a] == bound.scancode[b]) {
                out[count++] = {a, b};
            }
        }
    }
    return count;
}

ControlsReading readControls(std::FILE* file) {
    Reader r{};
    r.result.controls = defaultControls();
    r.section = -1;
    char line[maxControlsLineBytes + 1];
    size_t length = 0;
    bool tooLong = false;
    int lineNumber = 1;
    long total = 0;
    // Ends the line gathered so far and resets the state for the next. An overlong line is refused
    // whole, since its kept beginning might pass for a valid binding.
    auto endLine = [&] {
        if (tooLong) {
            refuse(r, lineNumber, "a line longer than 256 bytes", line, line);
        } else {
            readLine(r, lineNumber, line, length);
        }
        length = 0;
        tooLong = false;
        ++lineNumber;
    };
    char chunk[4096];
    bool cut = false;
    while (!cut) {
        const size_t room = static_cast<size_t>(maxControlsFileBytes - total);
        // Cleared so that a failed read that sets no errno is reported as EIO and not as some
        // older error.
        errno = 0;
        const size_t n = std::fread(chunk, 1, room < sizeof chunk ? room : sizeof chunk, file);
        if (n == 0) {
            if (std::ferror(file) != 0) {
                r.result.readError = errno != 0 ? errno : EIO;
            }
            break;
        }
        total += static_cast<long>(n);
        for (size_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n') {
                endLine();
            } else if (length < maxControlsLineBytes) {
                line[length++] = chunk[i];
            } else {
                tooLong = true;
            }
        }
        if (total >= maxControlsFileBytes) {
            // One byte more tells a file of exactly the limit from a longer one. At exactly the
            // limit the next round has no room, reads nothing and ends the loop.
            cut = std::fgetc(file) != EOF;
        }
    }
    if (cut) {
        // The line the cut falls in is not read, nor anything after it.
        refuse(r, lineNumber, "the file goes on past 16 KiB; the rest is not read", line, line);
        r.result.cutLine = lineNumber;
    } else if (r.result.readError != 0) {
        return r.result; // a part of a line is no line
    } else if (length > 0 || tooLong) {
        endLine();
    }
    return r.result;
}

std::string controlsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is to be ignored.
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/lightcycle/controls.ini";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config/lightcycle/controls.ini";
    }
    return "";
}

namespace {

// Why the file is not read at all, for a path stat() cannot follow; "" for a missing file, which
// is silent.
std::string unreadableReason(const std::string& path, int error) {
    // stat follows links and gives ENOENT for a dangling one too, so lstat looks at the link
    // itself. The error comes in as a parameter because lstat may change errno.
    struct stat link {};
    if (error == ENOENT && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        return "is a symbolic link to a file that does not exist";
    }
    if (error == ENOENT) {
        return "";
    }
    return std::string("cannot be opened (") + std::strerror(error) + ")";
}

// One line for what reading left out: the first bad line, and how much else.
void sayBadLines(const ControlsReading& reading, long long fileBytes) {
    std::fprintf(stderr, "lightcycle: controls.ini line %d: %s (", reading.badLine,
                 reading.problem);
    if (reading.cutLine == 0) {
        std::fprintf(stderr, "%d line%s not read in all; the game's own keys stand for those)\n",
                     reading.badLines, reading.badLines == 1 ? "" : "s");
        return;
    }
    // The lines past the cut are not counted: that would mean reading all of a file of any size.
    char bytes[64];
    if (fileBytes > maxControlsFileBytes) {
        std::snprintf(bytes, sizeof bytes, "first %d of %lld bytes", maxControlsFileBytes,
                      fileBytes);
    } else {
        std::snprintf(bytes, sizeof bytes, "first %d bytes", maxControlsFileBytes);
    }
    // The cut was itself counted as a bad line, so it is taken off: three bad lines and then the
    // cut make badLines 4 and before 3.
    const int before = reading.badLines - 1;
    if (before == 0) {
        std::fprintf(stderr, "only its %s were read; the game's own keys stand for the rest)\n",
                     bytes);
    } else {
        std::fprintf(stderr,
                     "%d line%s not read before line %d, where the file goes on past its %s and "
                     "the rest is not read; the game's own keys stand for those)\n",
                     before, before == 1 ? "" : "s", reading.cutLine, bytes);
    }
}

// Two actions on one key, as a hand-edited file may have them: both stay bound.
void sayClashes(const Controls& bound) {
    Clash clashes[actionCount];
    const int count = findClashes(bound, clashes);
    if (count == 0) {
        return;
    }
    const ActionInfo& first = actions[clashes[0].first];
    const ActionInfo& second = actions[clashes[0].second];
    std::fprintf(stderr,
                 "lightcycle: controls.ini binds %s to both [%s] %s and [%s] %s (%d clash%s in "
                 "all; each of the two acts on it: Game > Controls... changes it)\n",
                 scancodeFileName(bound.scancode[clashes[0].first]), sectionNames[first.player],
                 first.fileName, sectionNames[second.player], second.fileName, count,
                 count == 1 ? "" : "es");
}

} // namespace

void loadControls() {
    // Set first, so that each early return below leaves the defaults in force.
    controls = defaultControls();
    const std::string path = controlsPath();
    if (path.empty()) {
        return;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        const std::string why = unreadableReason(path, errno);
        if (!why.empty()) {
            std::fprintf(stderr, "lightcycle: %s %s; the game's own keys are used\n", path.c_str(),
                         why.c_str());
        }
        return; // no file, or one that cannot be opened: the game's own keys
    }
    std::FILE* file = openRegularFile(path.c_str());
    if (file == nullptr) {
        std::fprintf(stderr, "lightcycle: %s is %s; the game's own keys are used\n", path.c_str(),
                     S_ISREG(info.st_mode) ? "not readable" : "not a regular file");
        return;
    }
    struct stat opened {};
    // Asked of the opened file, since the path may lead elsewhere by now; -1 makes the message
    // leave out the total size.
    const long long fileBytes = fstat(fileno(file), &opened) == 0 ? opened.st_size : -1;
    const ControlsReading reading = readControls(file);
    std::fclose(file);
    if (reading.readError != 0) {
        // Half a file is not what the player wrote: none of it is used.
        std::fprintf(stderr, "lightcycle: %s cannot be read (%s); the game's own keys are used\n",
                     path.c_str(), std::strerror(reading.readError));
        return;
    }
    controls = reading.controls;
    if (reading.badLine != 0) {
        sayBadLines(reading, fileBytes);
    }
    sayClashes(controls);
}

std::string controlsText(const Controls& bound) {
    std::string text = "# lightcycle's controls, written by Game > Controls...: action = key,\n"
                       "# keys by SDL's scancode names, \"none\" for no key.\n";
    for (int p = 0; p < 2; ++p) {
        text += p == 0 ? "[" : "\n[";
        text += sectionNames[p];
        text += "]\n";
        for (int a = 0; a < actionCount; ++a) {
            // Unbound actions are written too, as "none": an action missing from the file would
            // get its default key back on loading.
            if (actions[a].player == p) {
                text += actions[a].fileName;
                text += " = ";
                text += scancodeFileName(bound.scancode[a]);
                text += '\n';
            }
        }
    }
    return text;
}

bool saveControls(const Controls& bound, std::string& why) {
    const std::string path = controlsPath();
    if (path.empty()) {
        why = "neither XDG_CONFIG_HOME nor HOME says where to keep it";
        return false;
    }
    if (!makeFolders(path, why)) {
        return false;
    }
    // Renamed over the file only once whole, so that a crash or a full disk never leaves half a
    // file; named by the process, so that two games saving at once do not share one.
    const std::string temporary = path + ".new-" + std::to_string(getpid());
    // O_TRUNC empties a leftover of the same name, and O_NOFOLLOW refuses a symbolic link there
    // instead of writing through it.
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    // fsync comes before the rename, so the file's name does not pass to contents that have not
    // reached the disk.
    const bool written = writeAll(fd, controlsText(bound)) && fsync(fd) == 0;
    const int error = errno;
    // close stands first in the test so that it runs even after a failed write; its own failure
    // also means the text may not be stored.
    if (close(fd) != 0 || !written) {
        unlink(temporary.c_str());
        why = "cannot write " + temporary + ": " + std::strerror(written ? errno : error);
        return false;
    }
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // swaps the file in one step; until then the old file is untouched.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        why = "cannot replace " + path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace platform
