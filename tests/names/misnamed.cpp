// The naming check's own proof: scripts/check-names.sh runs the check over this file alone and
// wants exactly the lines marked "misnamed" reported, no more and no fewer, so that a rule that
// stops biting (or starts biting good names) fails the script. Not built into anything.
#include <string>

namespace fixture {

// Types, enum classes and their values.
struct FontRecord {
  std::string PostscriptName;  // a field of a record
  int lowerField = 0;          // a field of one of the program's own plain structs
};
struct fontRecord {};                      // misnamed
enum class Kind { PlainText, plainText };  // misnamed
using Bytes = std::string;
using byteList = std::string;  // misnamed

// Functions visible outside their file, and the design's own lower-case names.
int ReadThing();
int readThing();  // misnamed
void openLog();

// Constants, the design's own among them.
inline constexpr int kMaxThings = 3;
inline constexpr int maxThings = 3;  // misnamed
inline constexpr const char* version = "0.0.0";

// The program's own plain structs: fields without underscores.
struct Options {
  int maxLength = 0;
  int max_len = 0;  // misnamed
};

// Classes: data members lowerCamel_, private functions lowerCamel, public ones UpperCamel or
// plain lowerCamel accessors, static constants kUpperCamel.
class Holder {
 public:
  int Count() const;
  int size() const;
  int do_it();  // misnamed
  static constexpr int kLimit = 1;
  static constexpr int limit = 1;  // misnamed

 private:
  int doIt();
  int DoIt();  // misnamed
  int count_ = 0;
  int total = 0;  // misnamed
};

// The design's app record keeps its name.
struct app {
  std::string site;
};

namespace {

// Helpers inside one file, and GoogleTest's printer hook, whose name GoogleTest fixes.
int helperOne();
int HelperTwo();  // misnamed
void PrintTo(const FontRecord&, std::string*) {}

}  // namespace

}  // namespace fixture
