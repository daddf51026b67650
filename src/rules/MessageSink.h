#pragma once
// Where the core sends a message meant for the user. The window shows each one in a message
// box and returns when it is closed; the command line prints it.

#include <string>

namespace korvane {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Called once per message, in the order the messages arise, as soon as each arises.
    virtual void Message(const std::string& text) = 0;
};

}  // namespace korvane
