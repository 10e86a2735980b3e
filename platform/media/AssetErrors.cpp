/*
 * Turns a failure to open or export a movie into an Error the user can read. Each factory picks a
 * code and localized wording, and one helper packs them under the standard info keys, so the
 * layout of that map is decided in one place. Nothing is kept between calls.
 */
#include "platform/media/AssetErrors.h"

#include "platform/core/Format.h"
#include "platform/core/Localization.h"

namespace platform {

namespace {
Error assetError(AssetErrors::Code code, const QString& description, const QString& reason,
                 const QString& suggestion, const QUrl& url = {})
{
    QVariantMap info{{LocalizedDescriptionKey, description},
                     {LocalizedFailureReasonErrorKey, reason},
                     {LocalizedRecoverySuggestionErrorKey, suggestion}};
    // Errors made without a URL, such as those of exportNotPossible, have no such key at all
    // rather than an empty value.
    if (!url.isEmpty())
        info.insert(URLErrorKey, url);
    return Error(AssetErrorDomain, code, info);
}
} // namespace

Error AssetErrors::cannotOpen(const QUrl& url, const QString& reason)
{
    return assetError(
        CannotOpen, format(localized("The movie \u201c%@\u201d cannot be opened."), url.fileName()), reason,
        localized("Check that the file exists, that you may read it and that it is a movie."), url);
}

Error AssetErrors::exportNotPossible(const QString& reason)
{
    return assetError(ExportNotPossible, localized("The movie cannot be exported in this format."), reason,
                      localized("Install the missing media components, or choose another format."));
}

// The text shows just the last part of the path; the full URL travels in the error's info.
Error AssetErrors::exportFailed(const QUrl& output, const QString& reason)
{
    return assetError(
        ExportFailed, format(localized("The movie \u201c%@\u201d could not be written."), output.fileName()),
        reason, localized("Check that there is enough space on the disk, then try again."), output);
}

// The reason is fixed here because the code has a single cause, whereas the other factories take
// theirs from the caller.
Error AssetErrors::fileAlreadyExists(const QUrl& output)
{
    return assetError(FileAlreadyExists,
                      format(localized("The file \u201c%@\u201d already exists."), output.fileName()),
                      localized("An export never replaces a file."),
                      localized("Choose another name, or remove the file first."), output);
}

} // namespace platform
