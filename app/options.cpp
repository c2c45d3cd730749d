/*
 * Holds the game's current options, which begin as a copy of gameOptionsAtStart.
 */
#include "app/options.h"

GameOptions gameOptions = gameOptionsAtStart;
