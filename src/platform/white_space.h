// White space, in the three senses the program's formats use, from one table: Unicode's
// White_Space property (family keys), JavaScript's \s (name cleaning, as the site's pages trim
// names) and the ASCII white space of URLs and HTTP (origins). Keeping them in one table shows
// exactly where they differ. The reader's names, the catalogue's keys and folders, the pid file
// and the origins of the command line call it.
#pragma once

namespace platform {

enum class Spaces {
  Unicode,     // the White_Space property
  JavaScript,  // \s of JavaScript: White_Space without U+0085, with U+FEFF
  Ascii,       // tab, line feed, form feed, carriage return and space (no vertical tab)
};

bool IsSpace(char32_t c, Spaces which);

}  // namespace platform
