/*
 * Points the standard error descriptor at a temporary file while the object lives; the destructor
 * restores the duplicate saved first.
 */
#include "stderr_capture.h"

#include <unistd.h>

StderrCapture::StderrCapture() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
    // Flushing first keeps output buffered earlier out of the file.
    std::fflush(stderr);
    dup2(fileno(file_), STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::fclose(file_);
}

std::string StderrCapture::text() {
    std::fflush(stderr);
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
}
