#pragma once

#include "foundation/PralixError.h"

// The application's own error interface. It has PralixError's shape, so it shares its declaration; a
// separate name keeps the application's error types apart from the shared kit's.
class QuillmoteError : public PralixError {
public:
    ~QuillmoteError() override = default;
};
