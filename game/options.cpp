/*
 * Holds the live settings, filled with the defaults at program start.
 */
#include "game/options.h"

GameOptions gameOptions = gameOptionsAtStart;
