#pragma once

#include <juce_core/juce_core.h>

// How the swap knows a file of a kit: by its size and the SHA-256 of its bytes (OpenSSL's libcrypto, which uses the
// processor's SHA instructions). A file on the disk is hashed through its descriptor in blocks of a fixed size, so
// what the hash costs in memory never depends on what a file or a journal says.
namespace KitSwap
{
    // The SHA-256 of `size` bytes as 64 hex digits; empty when it cannot be computed.
    juce::String sha256Of (const void* data, size_t size);

    // The SHA-256 of the regular file open at `fd`, read from its start in blocks; empty when it cannot be computed
    // or the file does not hold exactly `size` bytes (it grew or shrank since its size was taken).
    juce::String sha256OfFile (int fd, juce::int64 size);

    // Whether SHA-256 can be computed here: an OpenSSL configuration without its default provider has none, and a
    // kit whose journal holds no hashes could not be told apart by the next export.
    bool canHash();

    // Test seam: while true, every hash fails as under an OpenSSL configuration without SHA-256.
    bool& hashFailsForTests();
}
