/*
 * Declares the function that B.cpp calls for its own result.
 */
#pragma once

int A();
