// Defines one global integer with external linkage, initialised to zero.
int vex2_placeholder_symbol = 0;
