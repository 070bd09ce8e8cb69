/*
 * Declares the function that A.cpp calls for its own result.
 */
#pragma once

int B();
