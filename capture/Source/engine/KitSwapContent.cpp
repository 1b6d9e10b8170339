/*
 * Computes SHA-256 through OpenSSL's EVP interface, of bytes in memory or of a file read through
 * its descriptor. A `DigestContext` holds one context, and its `ok` flag drops at the first failed
 * step, after which `hex` returns an empty string. `sha256OfFile` reads at explicit offsets with
 * `pread`, so the descriptor's file position is neither used nor moved. `canHash` checks that
 * hashing works by hashing empty input.
 */
#include "KitSwapContent.h"

#include <openssl/evp.h>

#include <cerrno>
#include <memory>
#include <unistd.h>
#include <vector>

namespace KitSwap
{
    namespace
    {
        // A block of the file in memory at a time: large enough that the reads cost little beside the hash.
        constexpr size_t blockBytes = 1 << 20;

        // Owns one EVP context for one hash: `update` any number of times, then `hex` once.
        struct DigestContext
        {
            DigestContext() : context (EVP_MD_CTX_new())
            {
                // The test seam is checked here, so a forced failure leaves `ok` false and every
                // later step returns empty.
                ok = context != nullptr && ! hashFailsForTests() && EVP_DigestInit_ex (context, EVP_sha256(), nullptr) == 1;
            }

            ~DigestContext() { EVP_MD_CTX_free (context); }

            void update (const void* data, size_t size)
            {
                ok = ok && EVP_DigestUpdate (context, data, size) == 1;
            }

            juce::String hex()
            {
                unsigned char digest[EVP_MAX_MD_SIZE] {};
                unsigned int length = 0;

                // SHA-256 gives 32 bytes, so any other length is taken as a failure, never as a
                // digest.
                if (! ok || EVP_DigestFinal_ex (context, digest, &length) != 1 || length != 32)
                    return {};

                return juce::String::toHexString (digest, (int) length, 0);
            }

            EVP_MD_CTX* context;
            bool ok = false;

            JUCE_DECLARE_NON_COPYABLE (DigestContext)
        };
    }

    juce::String sha256Of (const void* data, size_t size)
    {
        DigestContext digest;
        digest.update (data, size);
        return digest.hex();
    }

    juce::String sha256OfFile (int fd, juce::int64 size)
    {
        if (fd < 0 || size < 0)
            return {};

        DigestContext digest;
        std::vector<char> block (blockBytes);
        juce::int64 done = 0;

        // One byte past `size` is asked for at the end: a file that has grown since is not the one of that size.
        while (digest.ok)
        {
            // Example with size 10: the first read asks for 11 bytes and gets 10, the next asks
            // for 1 and gets 0, so `done` is 10 and the digest is returned. Had the file grown to
            // 12 bytes, the first read gets 11 and the check below returns empty.
            const auto wanted = (size_t) juce::jmin ((juce::int64) block.size(), size + 1 - done);
            const auto got = ::pread (fd, block.data(), wanted, (off_t) done);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            if (done + got > size)
                return {};

            digest.update (block.data(), (size_t) got);
            done += got;
        }

        // A file that shrank ends the loop early at end of file, and a read error does too; either
        // way `done` falls short and the result is empty.
        return done == size ? digest.hex() : juce::String();
    }

    bool canHash()
    {
        // 64 hex digits are the 32 bytes of a digest.
        return sha256Of ("", 0).length() == 64;
    }

    bool& hashFailsForTests()
    {
        // One flag for the whole process: while set, every hash anywhere fails.
        static bool fails = false;
        return fails;
    }
}
