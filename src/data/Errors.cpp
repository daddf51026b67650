/*
 * Keeps message and place as the source and rebuilds the full text through Compose after each
 * change to them, so what() only has to return a finished string.
 */
#include "data/Errors.h"

#include "data/TextCodec.h"

namespace korvane {

KorvaneError::KorvaneError(std::string message, ErrorPlace place)
    : std::runtime_error(message), message_(std::move(message)), place_(std::move(place)) {
    Compose();
}

void KorvaneError::AddContext(const std::string& context) {
    // Contexts added later, further out in the call chain, stand further left.
    message_ = context + ": " + message_;
    Compose();
}

void KorvaneError::AddDetail(const std::string& detail) {
    message_ += detail;
    Compose();
}

void KorvaneError::AtPlace(ErrorPlace place) {
    // The first known file or line wins, so an outer caller cannot overwrite the more exact place
    // set nearer the error.
    if (!place_.File.empty() || place_.Line != 0) return;
    place_ = std::move(place);
    Compose();
}

void KorvaneError::Compose() {
    text_.clear();
    if (!place_.File.empty()) text_ += QuoteFileName(place_.File) + ":";
    if (place_.Line != 0) text_ += std::to_string(place_.Line) + ":";
    if (place_.Column != 0) text_ += std::to_string(place_.Column) + ":";
    if (!text_.empty()) text_ += " ";
    text_ += message_;
}

}  // namespace korvane
