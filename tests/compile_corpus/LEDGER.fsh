#pragma option -zELEDGER_FARSEG
char far ledgerFarString0[]="Members: %d\n";
char far ledgerFarString1[]="  %-20s %6ld.%02ld\n";
char far ledgerFarString2[]="See the club's pages (http://club.example)";
