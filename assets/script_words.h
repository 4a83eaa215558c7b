// The words of the text scripts (the timeline script, the clip script): white-space-separated words,
// each with its line and its place in the line, and the one form of every message about them,
// "FILE: line L, word W: what".
#pragma once

#include <cstddef>
#include <string_view>

struct QuarnError;

struct ScriptWords {
    const char* path;                     // the script's name, for the messages
    const char* text;                     // the script's bytes; not owned
    size_t size;
    size_t position;                      // the next byte to look at
    int line;                             // line of the next byte, from 1
    std::string_view word;                // the current word; the last one stays after the end
    size_t wordStart;                     // byte offset of the current word
    int wordLine;                         // its line, from 1
    int wordNumber;                       // its place within the line, from 1
    bool again;                           // the next read gives the current word once more
    size_t warnedWord;                    // 1 + the offset of the last word a warning was about, 0 for none
};

// Starts at the first byte of text; no word is current yet (line 1, word 0).
void StartScriptWords (ScriptWords* words, const char* path, const char* text, size_t size);

// Makes the next word current; false at the end of the text, where the last word stays current.
bool NextScriptWord (ScriptWords* words);

// The next read gives the current word again (a number that does not read may leave its word for the
// next read, as formatted input does).
void ScriptWordAgain (ScriptWords* words);

bool ScriptWordIs (const ScriptWords& words, const char* keyword);

// Whether formatted input would take none of the current word as a number: it does not begin as a
// number does (a digit, or a sign or point and a digit). Such a word stays for the next read; one
// that begins as a number and then goes wrong is used up.
bool ScriptWordBeginsNoNumber (const ScriptWords& words);

// Whether a warning was already given about the current word (a word left for the next read is
// warned about once).
bool ScriptWordWarned (const ScriptWords& words);

// The current word as a whole decimal number (an optional sign, then digits) or a finite decimal
// float; false, with *value unchanged, when the word is not one.
bool ScriptWordInteger (const ScriptWords& words, long long* value);
bool ScriptWordFloat (const ScriptWords& words, float* value);

// The current word as a C string for the messages, cut at 60 characters ("..." after the cut).
struct ScriptWordShown {
    char text[72];
};
ScriptWordShown ShowScriptWord (const ScriptWords& words);

// "FILE: line L, word W: what" about the current word: as a warning (reading goes on), or into
// *error as the failure that ends the read (false, for `return ScriptFail (...)`).
void ScriptWarning (ScriptWords* words, const char* format, ...) __attribute__ ((format (printf, 2, 3)));
bool ScriptFail (const ScriptWords& words, QuarnError* error, const char* format, ...)
    __attribute__ ((format (printf, 3, 4)));
