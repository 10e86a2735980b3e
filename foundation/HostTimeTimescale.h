#pragma once

// Host-clock units per second: a host instant s seconds from now is now plus s times this value.
double hostTimeTimescale();
