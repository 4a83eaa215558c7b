#!/bin/sh
# Writes a man page from a program's own --help, so that the page and the help never differ: the
# help's paragraphs become DESCRIPTION, its option list OPTIONS, each heading ("Keys while playing
# in a window:") a section of its own; with --commands, each command's own --help (PROGRAM COMMAND
# --help for every command the help lists) an item of its own. The template holds the rest: @HELP@,
# @COMMANDS@ and @VERSION@ are replaced.
# usage: make-man-page.sh PROGRAM TEMPLATE OUTPUT VERSION [--commands]
set -eu
program=$1
template=$2
output=$3
version=$4
commands=${5:-}

# Help text on stdin to roff. Lines "  TERM  TEXT" are items (TERM alone on its line when its text
# follows below it, indented further), deeper lines continue the item above, other lines are
# paragraphs; a line ending in ':' is a heading when an item follows it.
to_roff () {
    awk -v within="${1:-}" '
    function esc(s) {
        gsub(/\\/, "\\e", s)
        gsub(/-/, "\\-", s)
        if (s ~ /^[.\047]/)
            s = "\\&" s
        return s
    }
    # An option or a command in bold, its arguments in italics; any other term (a key) in bold.
    function style(term,    n, words, i, out) {
        if (term !~ /^-/ && section != "COMMANDS")
            return "\\fB" esc(term) "\\fR"
        n = split(term, words, " ")
        out = ""
        for (i = 1; i <= n; ++i)
            out = out (i > 1 ? " " : "") (i == 1 || words[i] ~ /^\[?-/ ? "\\fB" : "\\fI") esc(words[i]) "\\fR"
        return out
    }
    function heading(line) {
        section = toupper(substr(line, 1, length(line) - 1))
        print ".SH \"" section "\""
        paragraph = 0
    }
    function text(line) {
        if (within == "" && section == "") {
            print ".SH DESCRIPTION"
            section = "DESCRIPTION"
        }
        if (!paragraph && within == "")
            print ".PP"
        paragraph = 1
        print esc(line)
    }
    # A line ending in ":" is a heading when an item follows it, else a line of its paragraph.
    pending != "" {
        if ($0 ~ /^  [^ ]/)
            heading(pending)
        else
            text(pending)
        pending = ""
    }
    /^usage: / { next }
    /^$/ { paragraph = 0; next }
    /^[^ ].*:$/ && within == "" { pending = $0; next }
    /^    / {
        line = $0
        sub(/^ +/, "", line)
        print esc(line)
        next
    }
    /^  [^ ]/ {
        if (within == "" && (section == "" || section == "DESCRIPTION")) {
            print ".SH OPTIONS"
            section = "OPTIONS"
        }
        line = substr($0, 3)
        term = line
        item = ""
        if (match(line, /  +/)) {
            term = substr(line, 1, RSTART - 1)
            item = substr(line, RSTART + RLENGTH)
        }
        print ".TP"
        print style(term)
        if (item != "")
            print esc(item)
        paragraph = 0
        next
    }
    { text($0) }
    END {
        if (pending != "")
            text(pending)
    }'
}

help=$("$program" --help)
body=$(printf '%s\n' "$help" | to_roff)
details=""
if [ "$commands" = --commands ]; then
    for command in $(printf '%s\n' "$help" | awk '/^commands:/ { listing = 1; next }
                                                 listing && /^  [a-z]/ { print $1 } listing && /^$/ { listing = 0 }'); do
        text=$("$program" "$command" --help)
        usage=$(printf '%s\n' "$text" | sed -n '1s/^usage: //p')
        details="$details
.TP
\\fB$(printf '%s\n' "$usage" | sed 's/\\/\\e/g; s/-/\\-/g')\\fR
$(printf '%s\n' "$text" | sed 1d | to_roff within)"
    done
fi

temporary="$output.tmp.$$"
trap 'rm -f "$temporary"' EXIT
# The texts go through the environment: awk would read escapes in -v values.
BODY=$body DETAILS=$details VERSION=$version awk '
    $0 == "@HELP@" { print ENVIRON["BODY"]; next }
    $0 == "@COMMANDS@" { if (ENVIRON["DETAILS"] != "") print substr(ENVIRON["DETAILS"], 2); next }
    { gsub(/@VERSION@/, ENVIRON["VERSION"]); print }' "$template" > "$temporary"
mv "$temporary" "$output"
trap - EXIT
