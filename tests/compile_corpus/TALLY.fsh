#pragma option -zETALLY_FARSEG
char far tallyFarString0[]="%d votes\n";
char far tallyFarString1[]="  %-8s %3d\n";
