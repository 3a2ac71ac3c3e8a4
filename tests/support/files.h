// Files for the tests and the harnesses: read and written whole, and fresh
// directories that go when the process ends.
#pragma once

#include <string>

// Throws std::runtime_error when the file cannot be read or written.
std::string readfile(const std::string &path);
void writefile(const std::string &path, const std::string &data);

// A fresh directory under the system's temporary directory, removed with
// what it holds at the exit.
std::string tempdir();
