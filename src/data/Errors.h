#pragma once
// The runtime's error classes. Every message says what went wrong, where, and which text.
//
// An error carries its place (file, line, column) apart from its message, so that a reader
// such as check-rules takes the position from the error, not from its text. Code that knows
// more about where an error arose adds it to the error in flight (AddContext, AtPlace) and
// rethrows it with `throw;`, which keeps its class.

#include <stdexcept>
#include <string>
#include <utility>

namespace korvane {

// Where in a file an error arose; an empty File, a Line or Column of 0 is not known.
struct ErrorPlace {
    std::string File;
    int Line = 0;
    int Column = 0;
};

class KorvaneError : public std::runtime_error {
public:
    explicit KorvaneError(std::string message, ErrorPlace place = {});

    // "file:line:column: " (as far as the place is known) + the contexts + the message.
    const char* what() const noexcept override { return text_.c_str(); }
    const ErrorPlace& Place() const { return place_; }
    // The message with its contexts, without the place.
    const std::string& Message() const { return message_; }

    // Prepends "context: " to the message.
    void AddContext(const std::string& context);
    // Appends `detail` to the message as it stands.
    void AddDetail(const std::string& detail);
    // Sets the place where none is known yet.
    void AtPlace(ErrorPlace place);

private:
    void Compose();

    std::string message_;
    ErrorPlace place_;
    std::string text_;
};

// A text that is not a valid number, date or time; the message names the text.
class ConversionError : public KorvaneError {
public:
    using KorvaneError::KorvaneError;
};

// An index outside a fixed table or a value outside its allowed range.
class RangeError : public KorvaneError {
public:
    using KorvaneError::KorvaneError;
};

// A file that cannot be opened, read or written; the message names the file and the reason.
class IoError : public KorvaneError {
public:
    using KorvaneError::KorvaneError;
};

// Runs `action`; an error of the family that it throws leaves with `context()` prepended and
// its class unchanged. The context is only built when an error passes.
template <class Context, class Action>
decltype(auto) WithErrorContext(Context&& context, Action&& action) {
    try {
        return std::forward<Action>(action)();
    } catch (KorvaneError& error) {
        error.AddContext(context());
        throw;
    }
}

}  // namespace korvane
