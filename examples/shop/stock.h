/* stock.h - what shop.c asks of stock.c */
#define SHOP_NAME "CORNER SHOP"

int stock_count(void);
void stock_list(void);
const char *stock_unit(int count);
