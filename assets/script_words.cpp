// The text scripts' words with their places, and the one form of the messages about them.
#include "assets/script_words.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "base/report.h"
#include "base/status.h"

namespace {

// The white space of formatted input in the C locale.
bool IsSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

void StartScriptWords (ScriptWords* words, const char* path, const char* text, size_t size)
{
    *words = ScriptWords {};
    // The reset leaves wordLine at 0, a line no word can have, so the first word read is always
    // number 1 of its line.
    words->path = path;
    words->text = text;
    words->size = size;
    words->line = 1;
}

bool NextScriptWord (ScriptWords* words)
{
    // A repeat moves neither the position nor the word's line, number and offset, so messages
    // about it still name the same place.
    if (words->again) {
        words->again = false;
        return true;
    }
    while (words->position < words->size && IsSpace (words->text[words->position])) {
        if (words->text[words->position] == '\n')
            ++words->line;
        ++words->position;
    }
    // Returning before any field of the word changes lets a message about a missing word point at
    // the last one read.
    if (words->position >= words->size)
        return false;
    const size_t start = words->position;
    while (words->position < words->size && !IsSpace (words->text[words->position]))
        ++words->position;
    // Compares with the previous word's line, so it has to come before wordLine is updated: in "a
    // b", newline, "c" the numbers run 1, 2, 1.
    words->wordNumber = words->line == words->wordLine ? words->wordNumber + 1 : 1;
    words->wordLine = words->line;
    words->wordStart = start;
    // A view into the script's own bytes with no terminator; the text must outlive it.
    words->word = std::string_view (words->text + start, words->position - start);
    return true;
}

void ScriptWordAgain (ScriptWords* words)
{
    words->again = true;
}

bool ScriptWordIs (const ScriptWords& words, const char* keyword)
{
    return words.word == keyword;
}

ScriptWordShown ShowScriptWord (const ScriptWords& words)
{
    ScriptWordShown shown;
    const std::string_view word = words.word;
    const int kept = int (word.size () > 60 ? 60 : word.size ());
    // The precision bounds the read, as the word has no terminator; 60 characters, the dots and
    // the final zero take 64 of the 72 bytes.
    std::snprintf (shown.text, sizeof shown.text, "%.*s%s", kept, word.data (), word.size () > 60 ? "..." : "");
    return shown;
}

bool ScriptWordBeginsNoNumber (const ScriptWords& words)
{
    // At most one sign and then one point are skipped: "-.5" begins a number, while "-x", "+" and
    // "." do not.
    const std::string_view w = words.word;
    size_t i = 0;
    if (i < w.size () && (w[i] == '+' || w[i] == '-'))
        ++i;
    if (i < w.size () && w[i] == '.')
        ++i;
    return i >= w.size () || w[i] < '0' || w[i] > '9';
}

bool ScriptWordWarned (const ScriptWords& words)
{
    // The 1 added to the offset keeps a word at byte 0 apart from "none".
    return words.warnedWord == words.wordStart + 1;
}

bool ScriptWordInteger (const ScriptWords& words, long long* value)
{
    const char* first = words.word.data ();
    const char* last = first + words.word.size ();
    // from_chars takes a minus but no plus, so "+5" is read from the 5. "+-5" keeps its plus and
    // is refused.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    long long read = 0;
    const auto result = std::from_chars (first, last, read);
    if (first == last || result.ec != std::errc () || result.ptr != last)
        return false;
    *value = read;
    return true;
}

bool ScriptWordFloat (const ScriptWords& words, float* value)
{
    const char* first = words.word.data ();
    const char* last = first + words.word.size ();
    if (first != last && *first == '+')
        ++first;
    float read = 0.0f;
    const auto result = std::from_chars (first, last, read);
    // The end check refuses "1.5x", which stops at the x; isfinite refuses "inf" and "nan", which
    // from_chars reads.
    if (first == last || result.ec != std::errc () || result.ptr != last || !std::isfinite (read))
        return false;
    *value = read;
    return true;
}

void ScriptWarning (ScriptWords* words, const char* format, ...)
{
    char what[640];
    va_list arguments;
    va_start (arguments, format);
    // A longer message is cut at 639 characters.
    std::vsnprintf (what, sizeof what, format, arguments);
    va_end (arguments);
    words->warnedWord = words->wordStart + 1;
    Warning ("%s: line %d, word %d: %s", words->path, words->wordLine, words->wordNumber, what);
}

bool ScriptFail (const ScriptWords& words, QuarnError* error, const char* format, ...)
{
    char what[640];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (what, sizeof what, format, arguments);
    va_end (arguments);
    return Failf (error, 1, "%s: line %d, word %d: %s", words.path, words.wordLine, words.wordNumber, what);
}
