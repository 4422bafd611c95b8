/* The smallest guest program: sums 1..1000 into a word the host can read. */
volatile unsigned int g_result;

int main(void)
{
    unsigned int sum = 0;
    for (unsigned int i = 1; i <= 1000; i++)
        sum += i;
    g_result = sum;
    return 0;
}
