/*
 * The tokens of the C keywords, in the order of keywords.txt: the index
 * that kw_lookup gives a keyword is its token, and arrays in the same
 * order hold what the program knows of each.  A keyword added to the list
 * is added here at the same place.
 */
#ifndef TOKENS_H
#define TOKENS_H

enum token {
	T_AUTO, T_BREAK, T_CASE, T_CHAR, T_CONST, T_CONTINUE, T_DEFAULT, T_DO,
	T_DOUBLE, T_ELSE, T_ENUM, T_EXTERN, T_FLOAT, T_FOR, T_GOTO, T_IF,
	T_INLINE, T_INT, T_LONG, T_REGISTER, T_RESTRICT, T_RETURN, T_SHORT,
	T_SIGNED, T_SIZEOF, T_STATIC, T_STRUCT, T_SWITCH, T_TYPEDEF, T_UNION,
	T_UNSIGNED, T_VOID, T_VOLATILE, T_WHILE, T_ALIGNAS, T_ALIGNOF,
	T_ATOMIC, T_BOOL, T_COMPLEX, T_GENERIC, T_IMAGINARY, T_NORETURN,
	T_STATIC_ASSERT, T_THREAD_LOCAL,
	T_IDENT  /* not a keyword */
};

#endif
