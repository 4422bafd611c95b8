// The discs of a set: selecting one, keeping the path the player located
// for one, and locating the others beside a located one (see
// launcher_choices.h).
#include "launcher/launcher_choices.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_files.h"

namespace {

// The longest path kept for a disc.
constexpr size_t kPathLimit = LAUNCHER_PATH_BYTES - 1;

// ASCII digits only, with no locale and no sign trouble for bytes above 127.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Folds ASCII letters only, so the bytes of multi-byte characters in a path pass through
// unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Only the text is folded, so word has to be given in lower case. A text that ends inside the word
// is a mismatch.
bool word_at(const std::string &text, size_t at, const char *word) {
    for (size_t k = 0; word[k]; ++k)
        if (at + k >= text.size() || lower(text[at + k]) != word[k]) return false;
    return true;
}

// Every "<word><sep><from>" of path (the word in any case, not followed by
// a digit) with <from> replaced by <to>; "" when there is none.
std::string renumbered(const std::string &path, const char *word, const char *sep, int from, int to) {
    // With sep " " and from 1 the tail is " 1"; with an empty sep it is just "1".
    const std::string tail = std::string(sep) + std::to_string(from);
    const size_t word_len = std::strlen(word);
    std::string out;
    bool replaced = false;
    size_t i = 0;
    while (i < path.size()) {
        const size_t end = i + word_len + tail.size();
        // The digit test keeps disc 1 from matching the start of "Disc 10". Renumbering 1 to 2
        // turns "Game (Disc 1)/Game (Disc 1).cue" into "Game (Disc 2)/Game (Disc 2).cue", so
        // folder names change along with the file name.
        if (word_at(path, i, word) && path.compare(i + word_len, tail.size(), tail) == 0 &&
            (end >= path.size() || !is_digit(path[end]))) {
            out.append(path, i, word_len);  // the word as written
            out += sep;
            out += std::to_string(to);
            // Continues after the old number, so the text just written is never scanned again.
            i = end;
            replaced = true;
        } else {
            out += path[i++];
        }
    }
    // An unchanged path would name the source disc itself, so no match gives "" instead.
    return replaced ? out : std::string();
}

}  // namespace

extern "C" {

void launcher_model_select_disc(LauncherModel *m, int i) {
    // Choosing the disc that is already selected stops here and does not measure and check its
    // image again.
    if (!m || i < 0 || i >= m->disc_count || i == launcher_model_disc_selected(m)) return;
    // The index has to be set before launcher_model_set_rom: when no entry matches the image, that
    // call stores the path in the entry disc_index points at.
    m->disc_index = i;
    m->settings.selected_disc = launcher_model_disc_number(m, i);
    // A local copy is passed on, so nothing launcher_model_set_rom writes in the model can alter
    // its own argument.
    char path[LAUNCHER_PATH_BYTES];
    launcher_files_copy_text(path, sizeof path, launcher_model_disc_path(m, i));
    launcher_model_set_rom(m, path);
}

void launcher_model_set_disc_path(LauncherModel *m, int i, const char *path) {
    if (!m || i < 0 || i >= m->disc_count) return;
    // The path is stored for whichever entry was asked for, but only the selected disc goes on to
    // reload the image.
    launcher_files_copy_text(m->disc_located[i], sizeof m->disc_located[i], path);
    if (i != launcher_model_disc_selected(m)) return;
    char chosen[LAUNCHER_PATH_BYTES];
    launcher_files_copy_text(chosen, sizeof chosen, launcher_model_disc_path(m, i));
    launcher_model_set_rom(m, chosen);
}

int launcher_model_autofill_sibling_discs(LauncherModel *m) {
    if (!m || m->disc_count <= 1) return 0;
    int anchor = -1;
    // The first ready disc in set order becomes the pattern for the others; with none ready there
    // is no path to derive from.
    for (int i = 0; i < m->disc_count && anchor < 0; ++i)
        if (launcher_model_disc_ready(m, i)) anchor = i;
    if (anchor < 0) return 0;
    const std::string from_path = launcher_model_disc_path(m, anchor);
    const int h = launcher_model_disc_number(m, anchor);
    static const char *const kWords[] = {"disc", "cd"};
    static const char *const kSeparators[] = {" ", ""};
    int located = 0;
    for (int j = 0; j < m->disc_count; ++j) {
        const int g = launcher_model_disc_number(m, j);
        // An entry with the anchor's number would only lead back to the anchor's own file, and a
        // ready disc keeps the path it has.
        if (j == anchor || g == h || launcher_model_disc_ready(m, j)) continue;
        bool found = false;
        // For disc 1 the forms are tried in the order "disc 1", "disc1", "cd 1", "cd1", and the
        // first candidate that opens wins.
        for (const char *word : kWords) {
            for (const char *sep : kSeparators) {
                const std::string candidate = renumbered(from_path, word, sep, h, g);
                // A longer candidate would be cut when stored, and the kept path would no longer
                // be the one that was opened.
                if (candidate.empty() || candidate.size() > kPathLimit) continue;
                if (!launcher_files_opens(candidate.c_str())) continue;
                launcher_files_copy_text(m->disc_located[j], sizeof m->disc_located[j], candidate.c_str());
                found = true;
                break;
            }
            if (found) break;
        }
        if (found) ++located;
    }
    return located;
}

}  // extern "C"
