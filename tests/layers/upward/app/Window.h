/*
 * Declares the width function that Count.cpp calls for its result.
 */
#pragma once

int Width();
