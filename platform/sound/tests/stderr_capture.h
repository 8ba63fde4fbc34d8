// Collects what is written to the standard error stream while it lives.
#pragma once

#include <cstdio>
#include <string>

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    // What was written so far.
    std::string text();

private:
    std::FILE *file_;
    int saved_;
};
