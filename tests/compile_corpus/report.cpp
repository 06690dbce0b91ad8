/* configurations: | -DWIDE | -DWIDE -DTOTALS */
// REPORT - the stock report of a small shop
#include <iostream>
#include <iomanip>

// Prints a stock table to a stream, one row per item under a heading, and adds up the stock's
// value in cents. The table's rows go through Report, while main keeps the sum, which also sets
// the exit status.
struct Item {
    const char *name;
    int count;
    long cents;
};

static const Item stock[] = {
    { "Paper", 12, 250 },
    { "Ink", 3, 1199 },
    { "Stapler", 1, 725 },
};

class Report {
public:
    explicit Report(std::ostream &out) : out_(out) {}
    void heading() const;
    void line(const Item &item) const;
    static const char title[];

private:
    // Held by reference, so the stream must outlive the report.
    std::ostream &out_;
};

const char Report::title[] = "STOCK REPORT";

void Report::heading() const
{
    out_ << title << '\n'
         << std::left << std::setw(12) << "Name" << std::right
#ifdef WIDE
         << std::setw(16) << "Count" << std::setw(12) << "Price"
#else
         << std::setw(5) << "Count"
#endif
         << '\n';
    out_ << "------------" // a rule under the heading
            "-----\n";
}

void Report::line(const Item &item) const
{
    // setw lasts for one output only, but alignment and fill stay set, hence the fill goes back to
    // a space. In a wide build 1199 cents print as 11.99; the 9, 1 and 2 characters fill the 12 of
    // the Price column.
    out_ << std::left << std::setw(12) << item.name << std::right
#ifdef WIDE
         << std::setw(16) << item.count << std::setw(9) << item.cents / 100 << "."
         << std::setfill('0') << std::setw(2) << item.cents % 100 << std::setfill(' ')
#else
         << std::setw(5) << item.count
#endif
         << "\n";
}

int main()
{
    Report report(std::cout);
    long total = 0;

    report.heading();
    for (unsigned i = 0; i < sizeof stock / sizeof stock[0]; i++) {
        report.line(stock[i]);
        // Count times price: 3000 + 3597 + 725 gives 7322 cents, so main returns 0.
        total += stock[i].cents * stock[i].count;
    }
#ifdef TOTALS
    std::cout << "Total: " /* in cents */ << total << std::endl;
#endif
    std::cerr << "report: " << sizeof stock / sizeof stock[0] << " items" /* and
                 no returns */ "\n";
    return total > 0 ? 0 : 1;
}

static const char footer[] = "end of report";
static char printed_by[] = "REPORT 2.0";

void print_footer()
{
    std::cout << footer << " (" << printed_by << ")\n";
}
