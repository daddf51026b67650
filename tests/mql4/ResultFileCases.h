#pragma once
// A hand-made result file of edge cases that the tests of both indicators draw.

namespace korvane::testing {

// Line by line: point 0 left out and the running wave's targets, the chosen count; a point
// written as 0; a count without targets that ends in "Select"; then lines that are not counts;
// then the levels: where lines 2 and 3 break, the second target of line 2 passed, a flag for a
// count without targets, two level lines that are not as written, and a note to skip.
inline const char* const EdgeCases =
    "//Modify: 2024.03.01 10:00:00\r\n"
    "1 5 Impulse 1 1.2 2024.01.01 05:00 2 1.1 2024.01.01 08:00 Select Targets 1.3 1.25\r\n"
    "0 3 Zigzag 0 1.2 2024.01.01 05:00 A 0 2024.01.01 06:00 B 1.15 2024.01.01 07:00 C 1.1 2024.01.01 "
    "08:00\r\n"
    "\r\n"
    "0 3 Flat A 1.1 2024.01.01 08:00 B 1.14 2024.01.01 09:00 Select\r\n"
    "0 3 Flat A 1.1 2024.01.01 08:00 B\r\n"
    "0 3 Flat A 1,1 2024.01.01 08:00\r\n"
    "0 3 Flat A 1.1 2024-01-01 08:00\r\n"
    "0 4 Flat A 1.1 2024.01.01 08:00\r\n"
    "x 3 Flat A 1.1 2024.01.01 08:00\r\n"
    "0 3 Flat 0 1 2024.01.01 01:00 A 2 2024.01.01 02:00 B 1 2024.01.01 03:00 C 2 2024.01.01 04:00 D 1 "
    "2024.01.01 05:00\r\n"
    "0 5 Impulse 1 1.2 2024.01.01 05:00 Targets\r\n"
    "0 5 Impulse 1 1.2 2024.01.01 05:00 Targets 1.3 high\r\n"
    "//Invalidation 2 below 1.05 above 1.31\r\n"
    "//Passed 2 0 1\r\n"
    "//Passed 5 1\r\n"
    "//Invalidation 3 below 1.0000004\r\n"
    "//Passed x 1\r\n"
    "//Invalidation 2 beneath 1.0\r\n"
    "// a note of another tool\r\n";

}  // namespace korvane::testing
