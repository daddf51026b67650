#pragma once
// The runtime's error classes. Every message says what went wrong, where, and which text.

#include <stdexcept>
#include <string>

namespace korvane {

class KorvaneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

}  // namespace korvane
