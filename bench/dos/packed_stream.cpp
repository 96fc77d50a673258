// Writes the data frames the bridge's end of the link sends for a stream
// (a captured terminal output, say), for the real-mode benchmark
// UNPBENCH.COM to unpack: each frame as a flag byte (1 packed, 0 as it is),
// its payload length and its payload, in the order sent.
//   packed_stream INPUT OUTPUT
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/link/link_pair.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: packed_stream INPUT OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string stream = text.str();
    LinkPair p;
    if (stream.empty() || !p.startBoth() || !p.handshake() || !p.open(0)) {
        std::fprintf(stderr, "packed_stream: nothing to send, or no link\n");
        return 1;
    }
    std::string frames;
    size_t packedBytes = 0;
    p.alterFrame = [&](bool fromDos, std::vector<uint8_t>* f) {
        std::vector<uint8_t> raw;  // without the start byte and the escapes
        for (size_t k = 1; k < f->size(); ++k) raw.push_back((*f)[k] == frameEscape ? (*f)[++k] ^ frameEscapeBit : (*f)[k]);
        if (fromDos || raw.size() < frameHeaderBytes || (raw[FieldType] & 0x0F) != FrameData) return;
        frames += char((raw[FieldType] & frameFlagPacked) ? 1 : 0);
        frames += char(raw[FieldLength]);
        frames.append(reinterpret_cast<const char*>(raw.data() + frameHeaderBytes), raw[FieldLength]);
        packedBytes += raw[FieldLength];
    };
    p.bridge.toSend[0] = stream;
    if (!p.runUntil([&] { return p.dos.received[0].size() >= stream.size(); }, 3600000) || p.dos.received[0] != stream) {
        std::fprintf(stderr, "packed_stream: the stream did not arrive whole\n");
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << frames;
    if (!out.good()) {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("%s: %zu bytes in %zu bytes of payload (%.2f to 1)\n", argv[1], stream.size(), packedBytes,
                double(stream.size()) / double(packedBytes));
    return 0;
}
