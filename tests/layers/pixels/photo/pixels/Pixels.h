/*
 * Declares the decoding function that Shown.cpp calls for its result.
 */
#pragma once

int Decoded();
