/*
 * Checks the leading code of a case array against the codes its caller accepts, passing on any
 * read failure unchanged.
 */
#include "export/model/CaseArray.h"

#include "platform/core/Format.h"

#include <algorithm>

platform::Result<qint64> decodeCaseCode(const platform::JsonDecoder& array,
                                        std::initializer_list<qint64> codes)
{
    const platform::Result<platform::JsonDecoder> element = array.element(0);
    if (!element)
        return element.error();
    const platform::Result<qint64> code = element->value<qint64>();
    if (!code)
        return code.error();
    // With codes {0, 1}, an array starting with 2 fails here, and the error names the element's
    // path.
    if (std::find(codes.begin(), codes.end(), *code) == codes.end())
        return element->dataCorruptedError(
            platform::format(QStringLiteral("%ld is not a case code at %@."), *code, element->codingPath()));
    return *code;
}
