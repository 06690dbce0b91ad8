// What the parts of farlift share: the state that one run on one source owns, what it tells
// the user, the scanner and its trackers, the far-string table, name derivation, the outputs'
// life cycle and the few file operations that differ between POSIX and Windows. The tests call
// each part on its own through this header too.
//
// Names in capitals are those of the rules farlift follows (PARSE, BUFFER, MAXSTRING, ...);
// everything else is the program's own.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Bytes for one output stream, gathered in a block of their own and handed to the stream a
// whole block at a time, so that the many short pieces of a conversion cost no library call
// each.
class Sink {
public:
    static constexpr std::size_t kSize = 1 << 16;
    explicit Sink(std::FILE* stream = nullptr) : stream(stream), block_(new unsigned char[kSize]) {}

    void put(unsigned char byte)
    {
        if (used_ == kSize)
            flush();
        block_[used_++] = byte;
    }
    void put(const void* bytes, std::size_t count)
    {
        if (count > kSize - used_)
            return put_large(bytes, count);
        std::memcpy(block_.get() + used_, bytes, count);
        used_ += count;
    }
    void put(std::string_view text) { put(text.data(), text.size()); }
    // Puts the pieces one after another, with one look at the room left for all of them. The
    // pieces are arguments, not a list in memory: the compiler sees each one's size, which is
    // known where it is a string literal, and loads no piece back from the stack.
    template <class... Pieces> void put_all(const Pieces&... texts)
    {
        const std::size_t total = (std::string_view(texts).size() + ...);
        if (total > kSize - used_) {
            (put(std::string_view(texts)), ...);
            return;
        }
        unsigned char* to = block_.get() + used_;
        const auto append = [&to](std::string_view piece) {
            copy(to, piece.data(), piece.size());
            to += piece.size();
        };
        (append(texts), ...);
        used_ += total;
    }
    void flush();

    std::FILE* stream; // null: the bytes are dropped

private:
    // A piece of up to 16 bytes is copied by two loads and two stores that may overlap, as a
    // far string's definition is many such pieces; a longer one by the library.
    static void copy(unsigned char* to, const char* from, std::size_t count)
    {
        const auto pair = [&](auto word) {
            decltype(word) first, last;
            std::memcpy(&first, from, sizeof word);
            std::memcpy(&last, from + count - sizeof word, sizeof word);
            std::memcpy(to, &first, sizeof word);
            std::memcpy(to + count - sizeof word, &last, sizeof word);
        };
        if (count > 16)
            std::memcpy(to, from, count);
        else if (count >= 8)
            pair(std::uint64_t{});
        else if (count >= 4)
            pair(std::uint32_t{});
        else if (count > 0) {
            to[0] = static_cast<unsigned char>(from[0]);
            to[count / 2] = static_cast<unsigned char>(from[count / 2]);
            to[count - 1] = static_cast<unsigned char>(from[count - 1]);
        }
    }
    void put_large(const void* bytes, std::size_t count);
    std::size_t used_ = 0;
    std::unique_ptr<unsigned char[]> block_;
};

// What a run tells with --stats: literals and their bytes as compiled (escapes decoded, joined
// pieces as one text, one NUL each).
struct Tally {
    std::uint64_t literals = 0;
    std::uint64_t bytes = 0;
    void add(std::uint64_t count, std::uint64_t size)
    {
        literals += count;
        bytes += size;
    }
};
struct Stats {
    Tally moved;  // every literal the run replaced by a far string's name
    Tally far;    // the definitions the run wrote
    Tally kept;   // literals left near, but file names and other text of preprocessor lines
    Tally already_far; // literals that initialise a declaration that is far already
    void add(const Stats& other)
    {
        moved.add(other.moved.literals, other.moved.bytes);
        far.add(other.far.literals, other.far.bytes);
        kept.add(other.kept.literals, other.kept.bytes);
        already_far.add(other.already_far.literals, other.already_far.bytes);
    }
};

// Why a literal stays where it is: the scanner decides it, the report tells it.
enum class KeptReason : unsigned char {
    NotInside,         // not inside parentheses or a stream statement
    NameTouches,       // a name or number touches it
    SplitByDirectives, // its pieces are split by directive lines
    OnDirectiveLine,   // on a directive line other than #define
    InsideWord,        // inside the group after asm, __attribute__, _Pragma, ...: the word
    PastLookBack,      // blanks or a word reach past the bytes looked back on: where it stands is unsure
    PastLookAhead,     // conditional groups after it reach past the bytes looked ahead on: what follows is unsure
    MacroJoins,        // an argument of a macro whose body joins it to other literals: the macro and its line
    MacroInitialises,  // an argument of a macro whose body makes it an initialiser: the macro and its line
    GivenBackOutside,  // an argument a macro gives back alone where the call stands outside parentheses: the macro and its line
    GivenBackBeside,   // likewise, where a name or literal stands beside the call
    AlreadyFar,        // it initialises a declaration that is far already
    // With --pointers, outside parentheses and stream statements, as the declarations show:
    CharArray,         // it initialises a char array
    TypeNotKnown,      // the type it initialises has not been seen, or is not one farlift follows
    MacroItems,        // a macro before it in its braces gives items that cannot be counted
    DeclarationSplit,  // conditional directive lines stand inside its declaration
    SizeofOperand,     // it is the operand of sizeof
};

// Where in a source a message points, as compilers count: the line from 1 by line feeds, the
// column from 1 in bytes.
struct Where {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
};

// What a run tells about its source, beside the list of moved literals: on standard error,
// in the form compilers use, so that editors and IDEs jump to the place. Gathered in a block of
// its own and written by flush(), which the driver calls when the run ends.
class Report {
public:
    std::string source;   // the source's name as given
    std::string header;   // the header's file name, as the include line names it
    bool explain = false; // --explain: tell where each literal kept near stands, and why

    // SOURCE:LINE:COLUMN: warning: TEXT
    void warn(Where where, std::string_view text);
    // SOURCE: warning: TEXT, about the source as a whole.
    void warn(std::string_view text);
    // With --explain, SOURCE:LINE:COLUMN: kept near: REASON: "TEXT", or already far for
    // AlreadyFar, TEXT being the literal's first bytes as typed. detail names the group of
    // InsideWord, the macro of MacroJoins, MacroInitialises and the GivenBack reasons with
    // where it is defined, and what touches a literal of NameTouches, where it is known.
    void kept_near(Where where, KeptReason reason, std::string_view detail, std::string_view text);
    void flush();

    Sink told{stderr}; // where it all goes
};

class Declarations;
class JoiningMacros;

// Everything one conversion of one source owns, so that every source of a call starts as a
// first run does.
struct Run {
    // ---- named in the rules ----
    bool HDREXISTS = false;        // the far-string header existed before this run
    std::string FAR_STR;           // name stem: the stem's identifier form, lower case, + "FarString"
    std::uint64_t MAXSTRING = 0;   // number of the next far string
    std::string BUFFER;            // text of the literal being collected

    // ---- the program's own ----
    bool merge = false;            // equal texts of the run share one far string
    bool measure = false;          // --stats: count the literals and their bytes
    bool bulk_runs = true;         // runs of bytes that change nothing move at once (off: byte by byte)
    bool nested_comments = false;  // --nested-comments: a "/*" inside a block comment opens another
    bool line_directives = false;  // --line-directives: #line lines give each line of the converted source its source line
    Declarations* declarations = nullptr; // --pointers: told every byte, asked at literals outside parentheses
    JoiningMacros* macros = nullptr; // shared with the scans of the headers read for the source; the scanner's own when null
    bool header_last_line_open = false; // the old header's last byte is not a line end
    std::string_view line_end = "\n"; // what the lines the run adds end in
    std::string pragma_line;       // a new header's first line, without its line end
    std::string include_line;      // the converted source's first line when the header is new, likewise
    bool out_of_numbers = false;   // a far string needed a number past the largest one
    bool header_unreadable = false; // the old header could not be read to its end
    bool header_uncopied = false;  // nor written whole into the new one
    std::unordered_map<std::string, std::uint64_t> merged_texts; // this run's texts, by number
    Sink listed{stdout};           // standard output: the found strings and the depth diagnostic
    Report report;                 // standard error: warnings and --explain
    Stats stats;
};

// The largest far-string number; numbers are never given twice, so a run stops there.
constexpr std::uint64_t kLastNumber = 4294967295u;

// The compilers' whitespace: space, and tab, LF, vertical tab, form feed and CR, the bytes 9 to
// 13 (a form feed is the page break of many old sources): one comparison of a range. Blanks are
// the whitespace within a line but CR, which some callers tell apart.
constexpr bool is_space(unsigned char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }
constexpr bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
constexpr bool is_space_in_line(unsigned char c) { return is_blank(c) || c == '\r'; }
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_octal_digit(unsigned char c) { return c >= '0' && c <= '7'; }
inline bool is_hex_digit(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Case conversions touch the ASCII letters only.
inline unsigned char ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }
constexpr bool is_identifier_byte(unsigned char c)
{
    return is_digit(c) || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// The bytes a compiled literal takes for text as it stands between quotes: each escape is one
// byte (\x, \u and \U with their digits too), and the "" kept between joined pieces and a
// line splice take none.
std::uint64_t compiled_size(std::string_view text);
// The text without its line splices, a backslash and LF or CR LF each, as the compiler removes
// them before it reads escapes and comments.
std::string without_splices(std::string_view text);

// The directives whose kind matters to the scanner and to the declaration unit.
enum class Directive : unsigned char {
    Other,
    Define,
    Include,
    Undef,
    If,     // #if, #ifdef, #ifndef: a conditional group opens
    Elif,   // #elif, #elifdef, #elifndef: its next branch begins
    Else,   // #else: its last branch begins
    Endif,  // the group closes
};

inline Directive directive_kind(std::string_view name)
{
    if (name == "define")
        return Directive::Define;
    if (name == "include")
        return Directive::Include;
    if (name == "undef")
        return Directive::Undef;
    if (name == "if" || name == "ifdef" || name == "ifndef")
        return Directive::If;
    if (name == "elif" || name == "elifdef" || name == "elifndef")
        return Directive::Elif;
    if (name == "else")
        return Directive::Else;
    if (name == "endif")
        return Directive::Endif;
    return Directive::Other;
}

// ---- The scanner (parse.cpp) ----

// Copies istream to ostream, moving the literals inside parentheses and in stream-output
// statements into far strings appended to hdrstream.
void PARSE(Run& run, std::FILE* istream, std::FILE* ostream, std::FILE* hdrstream);

// Its byte trackers, SETCOMMENTLEVEL, SETPARENLEVEL, SETIOSSTATE and NOTWHITESPACE, are in
// trackers.h.

// ---- The far-string table (table.cpp) ----

// Lists s, defines it in the header (unless merged) and writes its name and comment; with
// --stats, counts it as moved and, when defined, as a far string.
void ADDSTRINGTOTABLE(Run& run, std::string& s, Sink& hdrstream, Sink& ostream);
// The next free number in an existing header; leaves the stream at its end.
std::uint64_t GETHIGHFROMHEADER(Run& run, std::FILE* hdrstream);

// ---- Name derivation (names.cpp) ----

// What the source name gives: the outputs beside the source, and the lines and identifiers
// they hold.
struct Names {
    std::string prefix;      // the stem: the file name up to its first '.', upper case
    std::string folder;      // the outputs' folder: the source's folder part as typed ("" for a bare
                             // name), or the outputs folder given, with its separator
    std::string hdrFile;     // the far-string header, beside the source
    std::string oFile;       // the converted source, beside the source
    std::string pragmaLine;  // a new header's first line, without its line end
    std::string includeLine; // the converted source's first line when the header is new, likewise
    std::string farStr;      // the far strings' name stem
};
// With an outputs folder, the outputs are named in it rather than beside the source.
Names derive_names(const std::string& iFile, const std::string& outputFolder = "");

// ---- The dependency file (depfile.cpp) ----

// The rule that makes targets depend on prerequisites, the first of them the source: in the
// form gcc's -MD -MP writes, each prerequisite but the first with an empty rule of its own.
std::string dependency_rule(const std::vector<std::string>& targets, const std::vector<std::string>& prerequisites);

// ---- The outputs' life cycle (outputs.cpp) ----

// Holds the header's stem against other runs until this one ends, and opens a temporary copy
// of the header beside it: its old bytes, or nothing when it is new or fresh is set. Sets
// HDREXISTS. Null when the header cannot be used; trouble then holds the message when the
// original one ("Cannot open or create FOO.fsh") does not say enough.
std::FILE* hold_header(Run& run, const Names& names, bool fresh, std::string& trouble);
// What a dry run reads in the header's place, holding and writing nothing: the existing header,
// opened for reading only, so that every write to it is refused; the null device when the run
// would begin it anew. Sets HDREXISTS. Null, with trouble as for hold_header, where a run could
// not use the header either, or would fail at one of its own names for what stands there.
std::FILE* read_header(Run& run, const Names& names, bool fresh, std::string& trouble);
// Opens what the converted source is written to: a temporary file beside it, or a device or
// FIFO itself. Null when it cannot be created; trouble as for hold_header.
std::FILE* create_converted(const Names& names, std::string& trouble);
// What a dry run converts into: the null device. Null, with trouble, where create_converted
// would fail for what stands in the converted source's place or at its names.
std::FILE* dry_converted(const Names& names, std::string& trouble);
// --depfile: opens the temporary file of the dependency file name, whose first line is
// firstLine, to be put in place after the other outputs. Null when it cannot be created;
// trouble as for hold_header. A dry run only judges, as the run would, what stands there.
std::FILE* create_depfile(const std::string& name, std::string_view firstLine, std::string& trouble);
bool dry_depfile(const std::string& name, std::string_view firstLine, std::string& trouble);
// Puts the outputs whose bytes changed in place at once, and the dependency file after them.
// False when that failed, with the message in trouble; every file is then as before the run,
// unless putting the old header back failed too, which trouble tells.
bool commit(std::string& trouble);
// After a failure: removes the temporary files, so that every file is as before the run.
void take_back();
// The names a run takes for itself beside an output's target (the file the output's name
// leads to), which a source must not be either: shortened where the file system's limit asks.
std::string temporary_for(const std::string& target);
std::string lock_for(const std::string& hdrFile);
std::string keep_for(const std::string& headerTarget);
// Every file a run on these outputs writes or takes for itself: the header's and the converted
// source's (status 2 and 3 when they cannot be used), and whether writing there follows links
// (the outputs are written where their links lead, the run's own names never).
struct WrittenFile {
    std::string name;
    int status;
    bool follow;
};
std::vector<WrittenFile> written_files(const std::string& hdrFile, const std::string& oFile);

// ---- What differs between POSIX and Windows (platform_posix.cpp, platform_windows.cpp) ----

// Where the file-name part of a path begins, after its directory part.
std::size_t file_name_start(const std::string& path);
// True when path names a folder that exists.
bool is_folder(const std::string& path);
// Opens the null device on standard streams that are closed, so that no file takes their place.
void open_standard_streams();
// A file-size limit, and standard output closed by its reader, become failed writes, which the
// run reports (or, for standard output, passes over) rather than ending with half-made files
// or a status of the signal's: from the start, as the list and the messages may meet either.
void fail_writes_rather_than_end();
// Opens the source for binary reading; null when it cannot be read, a directory included.
std::FILE* open_source(const std::string& iFile);
// True when path names the file that stream reads, under whatever name or link.
bool is_same_file(std::FILE* stream, const std::string& path);
// True when two folder parts of source names ("" for the current folder) name one folder: the
// same folder where both exist, else the same name.
bool is_same_folder(const std::string& a, const std::string& b);
// The source names an argument stands for: on Windows, where the command interpreter leaves
// them to the program, the files that * and ? in its last part match, sorted, or the argument
// itself when none do; elsewhere, the argument.
std::vector<std::string> expand_pattern(const std::string& argument);

// The file that name, a relative path as an #include line gives it ('\\' or '/' between its
// parts), stands for in folder ("" for the current folder), in any letter case; "" when none.
std::string find_any_case(const std::string& folder, const std::string& name);

// The longest file name the folder of path takes.
std::size_t name_limit(const std::string& path);
// A file's identity, the same under every name and link that leads to it.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileId&) const = default;
};
// The identity of what path names (through symbolic links when follow is set); false when
// nothing is there.
bool file_id(const std::string& path, bool follow, FileId& id);
// The identity and size of the file that stream reads.
bool file_id(std::FILE* stream, FileId& id, std::uint64_t& size);

// A file the run holds open: its name, a descriptor or handle of its own, and whether taking
// back removes it (the run made it, or took it over as an earlier run's leftover). The
// interrupt handler reads these records.
struct Held {
    std::string path;
    std::intptr_t file = -1;
    volatile std::sig_atomic_t ours = 0;
};
// What stands under a name that is to be replaced.
enum class Standing { Nothing, File, Device, Unusable };
// The file that writing name replaces: name itself, or where its symbolic links lead, as far
// as the system follows them for this run.
std::string replace_target(const std::string& name);
// What target is: a regular file the run may replace, a device or FIFO that is written in
// place, nothing, or something unusable (a folder, a link to nothing or one the system does
// not follow, a file the run may not write); why says it where the original messages cannot.
Standing examine(const std::string& target, std::string& why);

// The reserved names: each is created new. What stands there already is removed first when it
// is an earlier run's leftover: a regular file of one name that no run holds, or an output's
// old file that a killed run kept there, which may have other names, and whose first line is
// then holds (the line a run writes first into that output; empty: none is looked for).
// Anything else makes these fail, with why ("it is a directory") in why; why stays empty when
// the cause is not the name (too many open files). Each records the file in held with
// interrupts held. A run removes a leftover only while it holds the stem's lock.

// Opens the stem's lock file (read-only where it exists, else created with the header's group
// and mode), and waits for this run's turn. Where the file system has no locks, creating the
// lock file is the turn, and a lock file that stands there already fails.
bool hold_lock(Held& held, const std::string& header, std::string& why);
// Creates an empty temporary file that is to replace target, with target's owner, group and
// mode where the system lets the run set them.
bool create_temporary(Held& held, const std::string& target, std::string_view holds, std::string& why);
// Renames held over target, keeping target's old file until the commit is done: under held's
// own name where the file system swaps two names in one step, else under kept.path (a second
// name of it, or a copy of its bytes and time stamps where there are no hard links). False
// when that failed: with why when the old file could not be kept, else the rename. Runs with
// interrupts held.
bool swap_in(Held& held, const std::string& target, Held& kept, std::string& why);
// Removes an earlier run's leftover at path, as creating a reserved name does; a second name
// of sameAs counts as a leftover too.
bool clear_leftover(const std::string& path, const std::string& sameAs, std::string_view holds, std::string& why);
// What a dry run checks at a reserved name: true when creating it would find nothing there,
// or what clear_leftover (for the lock, hold_lock) takes for a leftover; else why. Judged from
// what stands there alone: nothing is locked, written or removed.
bool could_take(const std::string& path, const std::string& sameAs, std::string_view holds, bool lock, std::string& why);
// Renames target's regular file to kept.path (a reserved name cleared before), holding it for
// its removal or its return. Runs with interrupts held.
bool move_aside(const std::string& target, Held& kept);
// Puts kept back at target, after a commit failed half-way; what target holds is replaced.
bool put_back(const Held& kept, const std::string& target);
// True when the held file's bytes are target's.
bool same_bytes(const Held& held, const std::string& target);

// Opens a device or FIFO for writing in place; false when it cannot take bytes now, as a FIFO
// with no reader.
bool open_in_place(Held& held);
// A stream of its own on a held file, so that closing it leaves the held file alone.
std::FILE* stream_on(const Held& held, bool readToo);
std::FILE* open_for_reading(const std::string& path);
// Opens the null device for writing: what a dry run converts into.
std::FILE* open_null_device();
// Brings a held file's bytes to the disk.
bool sync_file(const Held& held);

// Renames a held file over target, in one step; held.path is target from then on. False, and
// nothing renamed, when held.path no longer names the held file.
bool rename_held(Held& held, const std::string& target);
// Removes a held file, but not a file that has taken its name meanwhile. Safe in an interrupt
// handler, as is letting go of it.
bool remove_held(const Held& held);
void let_go(Held& held);
// While held, an interrupt waits, so that it never finds a record half changed. Not nested.
void hold_interrupts(bool hold);
// On a signal that would end the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, ...;
// Ctrl-C, Ctrl-Break, a closed console), runs takeBack and then ends the process by that
// signal; a signal during takeBack does nothing more.
void on_interrupt(void (*takeBack)());
// Writes text to standard output directly; safe in an interrupt handler.
void say_directly(const std::string& text);
