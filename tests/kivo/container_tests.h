// The checks of kivo's own containers, one function per container; container_tests_main.cpp
// runs them all.
#pragma once

void checkOwnedString();
void checkGrowingArray();
void checkSortedNameTable();
