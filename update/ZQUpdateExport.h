#pragma once

// Marks the names that libTobrenixUpdate exports; everything else in it stays hidden.
#define ZQUPDATE_EXPORT __attribute__((visibility("default")))
