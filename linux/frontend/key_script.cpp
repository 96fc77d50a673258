// Key scripts: parsing the lines and typing them.
#include "linux/frontend/key_script.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "linux/frontend/png_snapshot.h"

namespace {

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool unescape(const std::string& in, std::string* out, std::string* why) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            *out += in[i];
            continue;
        }
        if (++i == in.size()) {
            *why = "a backslash ends the line";
            return false;
        }
        switch (in[i]) {
        case 'n': *out += '\r'; break;  // the Enter key
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'e': *out += '\033'; break;
        case '\\': *out += '\\'; break;
        case 's': *out += ' '; break;
        default:
            *why = std::string("unknown escape \\") + in[i];
            return false;
        }
    }
    return true;
}

bool parseStroke(const std::string& spec, KeyStroke* stroke, std::string* why) {
    *stroke = KeyStroke();
    size_t start = 0;
    std::vector<KeyCode> codes;
    while (start <= spec.size()) {
        size_t plus = spec.find('+', start);
        // A '+' right at the end names the plus key itself ("shift++" is not needed: use "plus").
        std::string name = spec.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        KeyCode code;
        if (!keyCodeForName(name.data(), name.size(), &code)) {
            *why = "unknown key \"" + name + "\"";
            return false;
        }
        codes.push_back(code);
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    for (size_t i = 0; i + 1 < codes.size(); ++i) stroke->addModifier(codes[i]);
    stroke->key = codes.back();
    return true;
}

bool parseDuration(const std::string& text, int* milliseconds) {
    char* end = nullptr;
    errno = 0;
    double value = strtod(text.c_str(), &end);
    if (end == text.c_str() || errno != 0 || value < 0) return false;
    std::string unit = trim(end);
    if (unit == "ms") *milliseconds = int(value + 0.5);
    else if (unit == "s" || unit.empty()) *milliseconds = int(value * 1000 + 0.5);
    else return false;
    return true;
}

void sleepFor(int milliseconds, std::atomic<bool>& systemEnded) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!systemEnded.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

bool KeyScript::parse(const std::string& source, std::string* error) {
    steps.clear();
    std::istringstream in(source);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        std::string line = raw;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string stripped = trim(line);
        if (stripped.empty() || stripped[0] == '#') continue;
        size_t wordEnd = stripped.find_first_of(" \t");
        std::string word = stripped.substr(0, wordEnd);
        // `type` keeps its text exactly, leading and trailing blanks included.
        size_t textStart = line.find(word) + word.size();
        std::string argument = textStart < line.size() ? line.substr(textStart + 1) : "";
        std::string trimmed = trim(argument);
        KeyScriptStep step;
        step.line = number;
        std::string why;
        bool ok = true;
        if (word == "type") {
            step.kind = KeyScriptStep::Type;
            ok = unescape(argument, &step.text, &why);
            for (size_t i = 0; ok && i < step.text.size(); ++i) {
                uint8_t c = uint8_t(step.text[i]);
                KeyStroke probe;
                if (c != '\t' && c != 0x1B && !strokeForCharacter(c, &probe)) {
                    why = std::string("no key types '") + step.text[i] + "'";
                    ok = false;
                }
            }
        } else if (word == "key" || word == "press" || word == "release") {
            step.kind = word == "key" ? KeyScriptStep::Key : word == "press" ? KeyScriptStep::Press : KeyScriptStep::Release;
            ok = !trimmed.empty() && parseStroke(trimmed, &step.stroke, &why);
            if (trimmed.empty()) why = word + " needs a key name";
        } else if (word == "raw") {
            step.kind = KeyScriptStep::Raw;
            std::istringstream bytes(trimmed);
            std::string hex;
            while (ok && bytes >> hex) {
                char* end = nullptr;
                long v = strtol(hex.c_str(), &end, 16);
                if (*end != 0 || v < 0 || v > 255 || hex.size() > 2) {
                    why = "\"" + hex + "\" is not a hexadecimal byte";
                    ok = false;
                } else {
                    step.bytes.push_back(uint8_t(v));
                }
            }
            if (ok && step.bytes.empty()) {
                why = "raw needs bytes";
                ok = false;
            }
        } else if (word == "wait") {
            step.kind = KeyScriptStep::Wait;
            ok = parseDuration(trimmed, &step.milliseconds);
            if (!ok) why = "\"" + trimmed + "\" is not a duration (e.g. 200ms, 2s)";
        } else if (word == "wait-for") {
            step.kind = KeyScriptStep::WaitFor;
            step.milliseconds = 10000;
            step.text = trimmed;
            if (step.text.size() >= 2 && step.text.front() == '"' && step.text.back() == '"') {
                step.text = step.text.substr(1, step.text.size() - 2);
            }
            ok = !step.text.empty();
            if (!ok) why = "wait-for needs a text";
        } else if (word == "snapshot") {
            step.kind = KeyScriptStep::Snapshot;
            step.text = trimmed;
            ok = !step.text.empty();
            if (!ok) why = "snapshot needs a file name";
        } else {
            why = "unknown command \"" + word + "\"";
            ok = false;
        }
        if (!ok) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        steps.push_back(step);
    }
    return true;
}

bool KeyScript::load(const char* path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = std::string("cannot read ") + path + ": " + strerror(errno);
        return false;
    }
    std::stringstream content;
    content << file.rdbuf();
    if (!parse(content.str(), error)) {
        *error = std::string(path) + ", " + *error;
        return false;
    }
    return true;
}

bool KeyScript::run(KeyPoster& poster, SnapshotExchange& exchange, const ConsoleFont& font,
                    std::atomic<bool>& systemEnded, std::string* error) const {
    for (const KeyScriptStep& step : steps) {
        if (systemEnded.load()) return true;
        switch (step.kind) {
        case KeyScriptStep::Type:
            for (char ch : step.text) {
                KeyStroke stroke;
                uint8_t c = uint8_t(ch);
                if (c == '\t') stroke.key = keys::tab;
                else if (c == 0x1B) stroke.key = keys::escape;
                else strokeForCharacter(c, &stroke);
                poster.stroke(stroke);
            }
            break;
        case KeyScriptStep::Key:
            poster.stroke(step.stroke);
            break;
        case KeyScriptStep::Press:
            poster.press(step.stroke);
            break;
        case KeyScriptStep::Release:
            poster.release(step.stroke);
            break;
        case KeyScriptStep::Raw:
            poster.postBytes(step.bytes);
            break;
        case KeyScriptStep::Wait:
            sleepFor(step.milliseconds, systemEnded);
            break;
        case KeyScriptStep::WaitFor: {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.milliseconds);
            DisplaySnapshot* shown = new DisplaySnapshot;
            uint64_t seen = exchange.copyLatest(shown);
            bool found = shown->contains(step.text.c_str());
            while (!found && !systemEnded.load() && std::chrono::steady_clock::now() < until) {
                seen = exchange.waitNewer(seen, 50, shown);
                found = shown->contains(step.text.c_str());
            }
            delete shown;
            if (!found && !systemEnded.load()) {
                *error = "line " + std::to_string(step.line) + ": \"" + step.text + "\" did not appear within " +
                         std::to_string(step.milliseconds / 1000) + " s";
                return false;
            }
            break;
        }
        case KeyScriptStep::Snapshot: {
            DisplaySnapshot* shown = new DisplaySnapshot;
            exchange.copyLatest(shown);
            bool ok = writePngSnapshot(step.text.c_str(), *shown, font, error);
            delete shown;
            if (!ok) return false;
            break;
        }
        }
    }
    return true;
}
