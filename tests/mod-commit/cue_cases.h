// The cue sheets of the data-file scanner's tests, shared with the fuzz
// target's seed writer: each sheet with the file name it must give (joined
// to the sheet's folder), or an empty name where no FILE line counts.
#pragma once

#include <string>
#include <vector>

namespace mod_cue_cases {

struct CueCase {
    const char *name;
    std::string sheet;
    std::string file;  // relative to the sheet's folder; empty: none found
};

inline std::vector<CueCase> cases() {
    return {
        {"leading_blanks_and_tabs", " \t  FILE \"lead.bin\" BINARY\n  TRACK 01 MODE2/2352\n", "lead.bin"},
        {"keyword_lower_case", "file \"lower.bin\" BINARY\n", "lower.bin"},
        {"quoted_blanks_parentheses", "FILE \"Game Name (Disc 1) (v1.1).bin\" BINARY\n",
         "Game Name (Disc 1) (v1.1).bin"},
        {"unquoted_ended_by_tab", "FILE\tplain.bin\tBINARY\n", "plain.bin"},
        {"unclosed_quote_skipped", "FILE \"broken.bin BINARY\nFILE \"second.bin\" BINARY\n", "second.bin"},
        {"dot_dot_normalised", "FILE \"sub/../norm.bin\" BINARY\n", "norm.bin"},
        {"crlf_lines", "REM made on another system\r\nFILE unquoted.bin\r\n", "unquoted.bin"},
        {"first_line_wins", "FILE \"one.bin\" BINARY\nFILE \"two.bin\" BINARY\n", "one.bin"},
        {"no_file_line", "REM nothing here\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n", ""},
        {"keyword_too_short", "  FIL\n", ""},
    };
}

}  // namespace mod_cue_cases
