#include "media_files.h"

#include <fstream>

namespace {

void Put16le(std::string &out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32le(std::string &out, uint32_t value) {
    Put16le(out, value & 0xFFFF);
    Put16le(out, value >> 16);
}
void Put16be(std::string &out, uint32_t value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}
void Put32be(std::string &out, uint32_t value) {
    Put16be(out, value >> 16);
    Put16be(out, value & 0xFFFF);
}

void Save(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int16_t PatternSample(uint32_t frame, uint32_t channel) {
    // A ramp that differs per channel and never repeats within a second.
    return static_cast<int16_t>((frame * 7 + channel * 1000) % 20000 - 10000);
}

std::vector<int16_t> PatternPcm(uint32_t frames) {
    std::vector<int16_t> pcm;
    for (uint32_t frame = 0; frame < frames; ++frame) {
        pcm.push_back(PatternSample(frame, 0));
        pcm.push_back(PatternSample(frame, 1));
    }
    return pcm;
}

void WriteWave(const std::string &path, uint32_t frames, const std::string &title) {
    std::string fmt;
    Put16le(fmt, 1);
    Put16le(fmt, 2);
    Put32le(fmt, 44100);
    Put32le(fmt, 44100 * 4);
    Put16le(fmt, 4);
    Put16le(fmt, 16);

    std::string list;
    if (!title.empty()) {
        std::string text = title + '\0';
        if (text.size() % 2 != 0) text += '\0';
        list = "INFOINAM";
        Put32le(list, static_cast<uint32_t>(title.size() + 1));
        list += text;
    }
    std::string data;
    for (int16_t sample : PatternPcm(frames)) Put16le(data, static_cast<uint16_t>(sample));

    std::string body = "WAVEfmt ";
    Put32le(body, static_cast<uint32_t>(fmt.size()));
    body += fmt;
    if (!list.empty()) {
        body += "LIST";
        Put32le(body, static_cast<uint32_t>(list.size()));
        body += list;
    }
    body += "data";
    Put32le(body, static_cast<uint32_t>(data.size()));
    body += data;
    std::string file = "RIFF";
    Put32le(file, static_cast<uint32_t>(body.size()));
    Save(path, file + body);
}

void WriteAiff(const std::string &path, uint32_t frames) {
    std::string comm;
    Put16be(comm, 2);
    Put32be(comm, frames);
    Put16be(comm, 16);
    // 44100 as an 80-bit extended float.
    comm += std::string("\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 10);

    std::string ssnd;
    Put32be(ssnd, 0);
    Put32be(ssnd, 0);
    for (int16_t sample : PatternPcm(frames)) Put16be(ssnd, static_cast<uint16_t>(sample));

    std::string body = "AIFFCOMM";
    Put32be(body, static_cast<uint32_t>(comm.size()));
    body += comm;
    body += "SSND";
    Put32be(body, static_cast<uint32_t>(ssnd.size()));
    body += ssnd;
    std::string file = "FORM";
    Put32be(file, static_cast<uint32_t>(body.size()));
    Save(path, file + body);
}
