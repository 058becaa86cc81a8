// The text console and the beeper. Text goes to the machine's console through the
// DOS character output; the console acts on the PC-9801 escape sequences in it.
#pragma once
#include <cstdint>

// Formatted print to the console (the program's standard output). Returns the
// number of bytes written.
int16_t con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One byte through DOS function 06h.
int16_t con_putc(char c);

int16_t set_cursor(int16_t column, int16_t row);  // INT DCh, CL=10h, AH=03h
int16_t clear_text();                             // INT DCh, CL=10h, AH=0Ah, DL=2
int16_t beeper(int16_t on);                       // port 37h: 06h on, 07h off
int16_t set_tone(int16_t step);                   // counter 1 at port 73h

// DOS console input: is a character waiting (INT 21h 0Bh; 1 yes, 0 no); read one
// without echo, waiting for it (INT 21h 08h; the byte, 0..255).
int16_t con_key_waiting();
int16_t con_read_char();
