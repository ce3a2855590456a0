// The document is read as a stream of JSON events rather than into a tree: a 4 MiB document of
// which only two lists matter need not be held twice, and reading stops after the first value.
#include "catalogue/os_lists.h"

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

#include "platform/ascii.h"

namespace catalogue {
namespace {

using Json = nlohmann::json;

// Builds the OSLists from parser events. Any value of the wrong type where a record or list is
// expected makes the document unreadable, as a typed decoder would; everything under keys the
// records do not have is skipped whatever it holds.
class ListsReader : public nlohmann::json_sax<Json> {
 public:
  OSLists lists;
  bool finished = false;

  bool null() override { return scalar(true, nullptr); }
  bool boolean(bool) override { return scalar(false, nullptr); }
  bool number_integer(number_integer_t) override { return scalar(false, nullptr); }
  bool number_unsigned(number_unsigned_t) override { return scalar(false, nullptr); }
  bool number_float(number_float_t, const string_t&) override { return scalar(false, nullptr); }
  bool string(string_t& text) override { return scalar(false, &text); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    if (frames_.empty()) return push(Frame::Root);
    switch (frames_.back()) {
      case Frame::Skip:
        return push(Frame::Skip);
      case Frame::List:
        return false;  // a list holds texts only
      default:
        break;
    }
    Slot slot = take();
    if (slot == Slot::Ignored) return push(Frame::Skip);
    if (slot != Slot::Windows) return false;
    // A second "windows" object adds to the first, as repeated keys decode into one record.
    if (!lists.Windows) lists.Windows.emplace();
    return push(Frame::Windows);
  }

  bool end_object() override { return pop(); }

  bool start_array(std::size_t) override {
    if (frames_.empty() || frames_.back() == Frame::List) return false;
    if (frames_.back() == Frame::Skip) return push(Frame::Skip);
    Slot slot = take();
    if (slot == Slot::Ignored) return push(Frame::Skip);
    if (slot == Slot::Windows) return false;
    list_ = target(slot);
    list_->clear();  // a repeated key's list replaces the earlier one
    return push(Frame::List);
  }

  bool end_array() override { return pop(); }

  bool key(string_t& name) override {
    if (frames_.back() == Frame::Root) {
      slot_ = platform::EqualIgnoringAsciiCase(name, "windows") ? Slot::Windows : Slot::Ignored;
    } else if (frames_.back() == Frame::Windows) {
      slot_ = platform::EqualIgnoringAsciiCase(name, "system")     ? Slot::System
              : platform::EqualIgnoringAsciiCase(name, "optional") ? Slot::Optional
                                                                   : Slot::Ignored;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Frame { Root, Windows, List, Skip };
  enum class Slot { None, Windows, System, Optional, Ignored };

  bool push(Frame frame) {
    frames_.push_back(frame);
    return true;
  }

  bool pop() {
    frames_.pop_back();
    if (frames_.empty()) finished = true;
    return true;
  }

  Slot take() { return std::exchange(slot_, Slot::None); }

  std::vector<std::string>* target(Slot slot) {
    return slot == Slot::System ? &lists.Windows->System : &lists.Windows->Optional;
  }

  // A value that is not an object or array; isNull and text tell which kind it is.
  bool scalar(bool isNull, const std::string* text) {
    if (frames_.empty()) return false;  // the document must be an object
    switch (frames_.back()) {
      case Frame::Skip:
        return true;
      case Frame::List:
        // A null entry reads as the empty text, as a null read into a text would.
        if (!isNull && !text) return false;
        list_->push_back(text ? *text : std::string());
        return true;
      default:
        break;
    }
    Slot slot = take();
    if (slot == Slot::Ignored) return true;
    if (!isNull) return false;
    if (slot == Slot::Windows) {
      lists.Windows.reset();
    } else {
      target(slot)->clear();
    }
    return true;
  }

  std::vector<Frame> frames_;
  Slot slot_ = Slot::None;
  std::vector<std::string>* list_ = nullptr;
};

}  // namespace

std::optional<OSLists> ReadOSLists(std::string_view document) {
  ListsReader reader;
  // Not strict: whatever follows the first value is never looked at.
  const bool read = Json::sax_parse(document, &reader, Json::input_format_t::json, false);
  if (!read || !reader.finished) return std::nullopt;
  return std::move(reader.lists);
}

}  // namespace catalogue
