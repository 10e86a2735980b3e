#pragma once

#include "platform/core/Owned.h"

#include <archive.h>
#include <archive_entry.h>

// libarchive's handles, each with one owner through Owned: readers and writers alike end in archive_free.
template <>
struct platform::OwnedTraits<archive> {
    static void free(archive* handle) { archive_free(handle); }
};

template <>
struct platform::OwnedTraits<archive_entry> {
    static void free(archive_entry* entry) { archive_entry_free(entry); }
};
