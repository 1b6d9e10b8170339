/*
 * Tests KitSwap's SHA-256 hashing of bytes in memory and of a file read through a descriptor at a
 * given size. A file hash must match the hash of the same bytes and comes back empty when the file
 * is not exactly that size or the descriptor is invalid. Further cases check that a file of the
 * largest kit size hashes within a small memory bound, that the test switch turns all hashing off,
 * and that an OpenSSL setup without digests reports no hashing.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "ForkedChild.h"
#include "MemoryLimit.h"
#include "engine/KitSwap.h"
#include "engine/KitSwapContent.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    // Resets the switch to false on destruction, so a failed expectation inside the scope still
    // leaves later tests able to hash.
    struct ScopedHashFailure
    {
        ScopedHashFailure() { KitSwap::hashFailsForTests() = true; }
        ~ScopedHashFailure() { KitSwap::hashFailsForTests() = false; }
    };

    // The hash of the file at `path` through a descriptor, as the recovery takes it.
    juce::String hashOfFile (const juce::File& path, juce::int64 size)
    {
        const auto fd = ::open (path.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        // EXPECT rather than ASSERT, since the helper returns a value; a failed open passes -1 on,
        // which hashes to empty.
        EXPECT_GE (fd, 0) << path.getFullPathName();
        const auto hash = KitSwap::sha256OfFile (fd, size);
        ::close (fd);
        return hash;
    }
}

TEST (KitSwapContent, HashesBytesAsSha256)
{
    EXPECT_EQ (KitSwap::sha256Of ("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (KitSwap::sha256Of ("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE (KitSwap::canHash());
}

TEST (KitSwapContent, AFileHashesInBlocksAsItsBytesDoAndOnlyAtItsSize)
{
    fixtures::TempFolder temp;
    constexpr int block = 1 << 20;
    juce::Random random (75);

    // Sizes around the 1 MiB block: empty, one short of a block, exactly one, one over, and three
    // blocks plus 7 bytes.
    for (const int size : { 0, 1, block - 1, block, block + 1, 3 * block + 7 })
    {
        SCOPED_TRACE (size);
        juce::MemoryBlock bytes ((size_t) size);

        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] = (char) random.nextInt (256);

        const auto file = temp / ("file" + juce::String (size));
        // Size 0 uses create(), so an empty file exists to be hashed.
        ASSERT_TRUE (size == 0 ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto expected = KitSwap::sha256Of (bytes.getData(), bytes.getSize());

        EXPECT_EQ (hashOfFile (file, size), expected);
        // A file that grew or shrank since its size was taken is not the one of that size.
        EXPECT_TRUE (hashOfFile (file, size + 1).isEmpty());

        if (size > 0)
            EXPECT_TRUE (hashOfFile (file, size - 1).isEmpty());
    }

    EXPECT_TRUE (KitSwap::sha256OfFile (-1, 0).isEmpty());
}

TEST (KitSwapContent, AFileAtTheLargestSizeAnExportWritesHashesWithinABoundOfMemory)
{
    // Sparse: no disk space, all zeros.
    fixtures::TempFolder temp;
    const auto file = temp / "largest.wav";
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE (fd, 0);
    // Extending the file with ftruncate writes nothing, so every byte reads as zero.
    ASSERT_EQ (::ftruncate (fd, (off_t) KitSwap::maxKitFileBytes), 0);
    ::close (fd);

    juce::MemoryBlock zeros ((size_t) KitSwap::maxKitFileBytes, true);
    const auto expected = KitSwap::sha256Of (zeros.getData(), zeros.getSize());
    // Frees the full-size reference buffer before the limit takes effect, so only the file hash's
    // own growth is measured.
    zeros.reset();

    // Far less than the file: a reader that held it whole would fail.
    const fixtures::ScopedMemoryGrowthLimit limit (8 << 20);
    EXPECT_EQ (hashOfFile (file, KitSwap::maxKitFileBytes), expected);
}

TEST (KitSwapContent, WithoutSha256NothingIsHashed)
{
    fixtures::TempFolder temp;
    const auto file = temp / "file";
    ASSERT_TRUE (file.replaceWithText ("abc"));

    {
        const ScopedHashFailure failure;
        EXPECT_FALSE (KitSwap::canHash());
        EXPECT_TRUE (KitSwap::sha256Of ("abc", 3).isEmpty());
        EXPECT_TRUE (hashOfFile (file, 3).isEmpty());
    }

    EXPECT_TRUE (KitSwap::canHash());
}

TEST (KitSwapContent, AnOpenSslConfigurationWithoutItsDefaultProviderGivesNoHash)
{
    // Only the base provider (encoders and decoders, no digests): OpenSSL reads it once, at its first use, so a
    // fresh process takes it.
    fixtures::TempFolder temp;
    const auto config = temp / "openssl.cnf";
    ASSERT_TRUE (config.replaceWithText ("openssl_conf = openssl_init\n"
                                         "[openssl_init]\nproviders = provider_sect\n"
                                         "[provider_sect]\nbase = base_sect\n"
                                         "[base_sect]\nactivate = 1\n"));

    // OPENSSL_CONF is set only in the child, so this process's OpenSSL state is unchanged.
    fixtures::ForkedChild child ([&config]
    {
        ::setenv ("OPENSSL_CONF", config.getFullPathName().toRawUTF8(), 1);
        return KitSwap::canHash() ? 1 : 0;
    });

    // The child returns 1 if it could hash and 0 if not, so 0 means no hashing was available.
    EXPECT_EQ (child.wait(), 0);
}
