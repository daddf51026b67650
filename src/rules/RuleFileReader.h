#pragma once
// Reading a rule file into a RuleLibrary: the rule and pattern readers and the top-level loop.
//
// Every function here fills a library that the caller has just constructed (it throws
// std::invalid_argument otherwise). Position messages go out as they arise and reading goes
// on. A token that does not convert in a number slot (ConversionError), a table index out of
// range (RangeError) and a file that cannot be read (IoError) end the reading with an
// exception whose message starts "<file>:<line>:<column>: " (IoError: "<file>: ") and names
// the offending text; whatever was read before stays in the library.

#include <filesystem>
#include <string>
#include <vector>

#include "rules/MessageSink.h"
#include "rules/RuleLibrary.h"
#include "rules/RuleLoadObserver.h"

namespace korvane {

// The rule library the program reads at start-up, from its working folder.
inline constexpr const char* RuleFileName = "modern75.rls";

// Reads `folder`/modern75.rls the way the program does at start-up, sending each position
// message to `sink`. Returns library.PatternLibrary.
const std::vector<std::string>& LoadPatternLibrary(RuleLibrary& library, const std::filesystem::path& folder,
                                                   MessageSink& sink);

// Reads the rule file at `file`.
void LoadRuleFile(RuleLibrary& library, const std::filesystem::path& file, MessageSink& sink);
void LoadRuleFile(RuleLibrary& library, const std::filesystem::path& file, RuleLoadObserver& observer);

// Reads the bytes of a rule file held in memory; `sourceName` names it in error messages.
void ReadRuleText(RuleLibrary& library, std::string bytes, const std::string& sourceName,
                  RuleLoadObserver& observer);

}  // namespace korvane
